#include <windows.h>

#include "audio/lower_case.hpp"

namespace zelvane {
namespace {

// A code point as UTF-16: one unit, or a surrogate pair above U+FFFF.
int to_utf16(char32_t code, wchar_t (&units)[2]) {
  if (code < 0x10000) {
    units[0] = static_cast<wchar_t>(code);
    return 1;
  }
  const char32_t offset = code - 0x10000;
  units[0] = static_cast<wchar_t>(0xD800 + (offset >> 10));
  units[1] = static_cast<wchar_t>(0xDC00 + (offset & 0x3FF));
  return 2;
}

char32_t from_utf16(const wchar_t* units, int count) {
  if (count == 1) return static_cast<char32_t>(units[0]);
  return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (static_cast<char32_t>(units[1]) - 0xDC00);
}

}  // namespace

// The invariant locale's mapping, the same whatever language Windows runs
// in; a mapping that changes the length is not one letter's and is passed
// over.
char32_t lower_code_point(char32_t code) {
  if (code < 0x80) return (code >= 'A' && code <= 'Z') ? code + ('a' - 'A') : code;
  wchar_t units[2];
  const int count = to_utf16(code, units);
  wchar_t lowered[2];
  const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, units, count, lowered, 2, nullptr, nullptr, 0);
  if (got != count) return code;
  return from_utf16(lowered, got);
}

}  // namespace zelvane
