#include "app/text_table.hpp"

namespace zelvane {

const std::map<std::string, const LanguageTable*, std::less<>> TEXT = {
    {"en", &english_texts()}, {"hy", &armenian_texts()}, {"ru", &russian_texts()},
    {"es", &spanish_texts()}, {"ja", &japanese_texts()},
};

namespace {

std::string arg_text(const TextArg& arg) {
  if (const auto* text = std::get_if<std::string>(&arg)) return *text;
  return std::to_string(std::get<long long>(arg));
}

const TextArg* find_arg(const TextArgs& args, std::string_view name) {
  for (const auto& [key, value] : args) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string joined(const TextValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  std::string out;
  for (const auto& line : std::get<std::vector<std::string>>(value)) {
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

const TextValue* find_value(const LanguageTable& table, std::string_view key) {
  auto it = table.find(key);
  return it == table.end() ? nullptr : &it->second;
}

// Fills the "{name}" placeholders that have a value; leaves the others.
std::string fill_placeholders(std::string_view text, const TextArgs& args) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (const TextArg* arg = find_arg(args, name)) {
      out += arg_text(*arg);
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string lookup_text(std::string_view language, std::string_view key, const TextArgs& args) {
  auto lang = TEXT.find(language);
  const LanguageTable& table = lang == TEXT.end() ? english_texts() : *lang->second;
  const TextValue* value = find_value(table, key);
  if (value == nullptr) value = find_value(english_texts(), key);
  const std::string text = value == nullptr ? std::string(key) : joined(*value);
  return fill_placeholders(text, args);
}

}  // namespace zelvane
