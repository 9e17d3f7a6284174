#include "support/utf8.hpp"

namespace zelvane {
namespace {

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  static constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = sequence_length(lead);
  if (length == 1) return text[pos++];
  if (length != 0 && pos + length <= text.size()) {
    char32_t code = lead & (0x7F >> length);
    std::size_t i = 1;
    for (; i < length && (static_cast<unsigned char>(text[pos + i]) & 0xC0) == 0x80; ++i) {
      code = (code << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    }
    const bool valid = i == length && code >= kLowest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (valid) {
      pos += length;
      return code;
    }
  }
  ++pos;
  return ESCAPED_BYTE + lead;
}

bool is_valid_utf8(std::string_view text) {
  // An escaped byte is a lone surrogate, which no well-formed text decodes to.
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t code = next_code_point(text, pos);
    if (code >= ESCAPED_BYTE + 0x80 && code <= ESCAPED_BYTE + 0xFF) return false;
  }
  return true;
}

// UTF-8 keeps the numeric order of code points under a byte-wise compare,
// which is what lets folded names sort as plain strings.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
    return;
  }
  const int length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  static constexpr unsigned char kLeadMark[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(kLeadMark[length] | (code >> (6 * (length - 1))));
  for (int shift = 6 * (length - 2); shift >= 0; shift -= 6) {
    out += static_cast<char>(0x80 | ((code >> shift) & 0x3F));
  }
}

}  // namespace zelvane
