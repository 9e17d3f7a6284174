#pragma once
// The languages the game speaks, by code: the values the language setting
// may hold, and the tables the text lookup keeps one of for each.
#include <array>
#include <string>

namespace zelvane {

// The language codes in the order in which the Language setting cycles.
inline const std::array<std::string, 5> LANGUAGES = {"en", "hy", "ru", "es", "ja"};

}  // namespace zelvane
