/*
 * Escapes a text in one pass over its bytes, so an inserted ampersand is never escaped again.
 */
#include "audio/ssml.hpp"

namespace zelvane {

std::string ssml_document(std::string_view text) {
  std::string out = "<speak>";
  // 8 is the closing tag's length; escapes can still grow the string.
  out.reserve(out.size() + text.size() + 8);
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  out += "</speak>";
  return out;
}

}  // namespace zelvane
