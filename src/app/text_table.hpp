#pragma once
// The game's own words in five languages, and the lookup that fills in their
// placeholders.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "records/languages.hpp"

namespace zelvane {

// A text of the table: one text, or a list of lines (only "how_lines").
using TextValue = std::variant<std::string, std::vector<std::string>>;
using LanguageTable = std::map<std::string, TextValue, std::less<>>;

// Each language's table, one per translation unit.
const LanguageTable& english_texts();
const LanguageTable& armenian_texts();
const LanguageTable& russian_texts();
const LanguageTable& spanish_texts();
const LanguageTable& japanese_texts();

// Language code to that language's table.
extern const std::map<std::string, const LanguageTable*, std::less<>> TEXT;

// A value for a placeholder: a text, or an integer written in plain decimal.
using TextArg = std::variant<std::string, long long>;
using TextArgs = std::vector<std::pair<std::string, TextArg>>;

// The lookup behind Vantrel::tr: the language's table, else English, else the
// key itself; a list of lines joined by single spaces; every "{name}" with a
// value given filled in. A placeholder with no value is left as it stands.
std::string lookup_text(std::string_view language, std::string_view key, const TextArgs& args = {});

}  // namespace zelvane
