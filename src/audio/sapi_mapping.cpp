#include "audio/sapi_mapping.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvane {

int sapi_rate(int percent_change) {
  if (percent_change >= 0) return static_cast<int>(std::min(std::lround(percent_change / 10.0), 10L));
  const double factor = 1.0 + percent_change / 100.0;
  if (factor <= 0.0) return -10;
  const double steps = 10.0 * std::log(factor) / std::log(3.0);
  return static_cast<int>(std::clamp(std::lround(steps), -10L, 10L));
}

std::optional<std::wstring> sapi_language_query(std::string_view code) {
  // Windows language identifiers, in hexadecimal as voices list them.
  static constexpr std::pair<std::string_view, const wchar_t*> kLanguages[] = {
      {"en", L"Language=409"}, {"es", L"Language=C0A"}, {"ru", L"Language=419"},
      {"hy", L"Language=42B"}, {"ja", L"Language=411"},
  };
  for (const auto& [game_code, query] : kLanguages) {
    if (game_code == code) return std::wstring(query);
  }
  return std::nullopt;
}

}  // namespace zelvane
