#include "audio/voice_module.hpp"

#include <algorithm>
#include <cctype>

namespace zelvane {
namespace {

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

bool is_japanese(std::string_view language) {
  const std::string code = lower(language);
  return code == "ja" || code.rfind("ja-", 0) == 0 || code.rfind("ja_", 0) == 0;
}

// espeak and espeak-ng, with or without their mbrola voices: none reads kanji.
bool reads_kanji_as_symbols(std::string_view module) { return lower(module).rfind("espeak", 0) == 0; }

bool is_open_jtalk(std::string_view module) {
  const std::string name = lower(module);
  return name.find("open-jtalk") != std::string::npos || name.find("openjtalk") != std::string::npos ||
         name.find("open_jtalk") != std::string::npos;
}

// Ours first, as it is the one whose behaviour is known; then any other.
std::optional<std::string> open_jtalk_in(const std::vector<std::string>& listed) {
  const auto ours = std::find(listed.begin(), listed.end(), kOpenJtalkModule);
  if (ours != listed.end()) return *ours;
  const auto other = std::find_if(listed.begin(), listed.end(), [](const std::string& m) { return is_open_jtalk(m); });
  if (other != listed.end()) return *other;
  return std::nullopt;
}

}  // namespace

bool module_may_change_for(std::string_view language) { return is_japanese(language); }

std::optional<std::string> better_module_for(std::string_view language, std::string_view current,
                                             const ModuleLister& list) {
  if (!is_japanese(language) || !reads_kanji_as_symbols(current)) return std::nullopt;
  return open_jtalk_in(list());
}

}  // namespace zelvane
