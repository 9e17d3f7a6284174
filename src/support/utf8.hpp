#pragma once
// Walking UTF-8 text code point by code point.
#include <string>
#include <string_view>

namespace zelvane {

// A byte that starts no valid UTF-8 sequence stands for itself as one of the
// code points U+DC80..U+DCFF, so that any byte string can still be walked
// (and ordered) without losing a byte.
inline constexpr char32_t ESCAPED_BYTE = 0xDC00;

// Reads the code point at text[pos] and moves pos past it. pos must be below
// text.size(). Overlong forms, surrogates and values above U+10FFFF are not
// code points: their first byte comes back escaped and pos moves by one.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code);

// True when every byte belongs to a well-formed UTF-8 sequence: no stray
// continuation byte, nothing cut off, no overlong form, no surrogate and
// nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace zelvane
