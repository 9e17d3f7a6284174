// Arbitrary bytes (valid UTF-8 or not) through the line breaking of
// fit_text, with the large or the small font and any width from 1 to 1024
// pixels. Whatever the text, fit_text returns an image, and a wrapped image
// is exactly the width asked for and a whole number of lines high, with no
// more lines than the text has words.
//
// Only the text renderer and the game's font are brought up, once: fit_text
// needs nothing else.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/renderer.hpp"
#include "support/text.hpp"

namespace {

constexpr SDL_Color kColor{135, 220, 190, 255};

struct Fonts {
  zelvane::FontPtr large;
  zelvane::FontPtr small;
};

Fonts& fonts() {
  static Fonts state;
  return state;
}

std::size_t word_count(const std::string& text) {
  std::size_t words = 0;
  bool in_word = false;
  for (char c : text) {
    const bool blank = zelvane::is_blank(std::string_view(&c, 1));
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  return words;
}

int width_of(TTF_Font* font, const std::string& text) {
  int width = 0;
  int height = 0;
  if (TTF_SizeUTF8(font, text.c_str(), &width, &height) != 0) return 0;
  return width;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (TTF_Init() != 0) abort();
  // No program folder: the system's copy of the font.
  fonts().large = zelvane::open_font({}, zelvane::LARGE_FONT_SIZE);
  fonts().small = zelvane::open_font({}, zelvane::SMALL_FONT_SIZE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: the font and the high bits of the width; second: its low bits.
  TTF_Font* font = (data[0] & 0x80) ? fonts().small.get() : fonts().large.get();
  const int max_width = 1 + (((data[0] & 0x03) << 8) | data[1]);
  // The renderer takes C strings: a text ends at its first NUL byte.
  const std::string raw(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string text = raw.substr(0, raw.find('\0'));

  zelvane::SurfacePtr image = zelvane::fit_text(text, font, max_width, kColor);
  if (!image) abort();
  if (width_of(font, text) <= max_width) return 0;
  const int line_height = TTF_FontLineSkip(font);
  const auto lines = static_cast<std::size_t>(image->h / line_height);
  if (image->w != max_width) abort();
  if (image->h % line_height != 0 || lines < 1) abort();
  if (lines > std::max<std::size_t>(word_count(text), 1)) abort();
  return 0;
}
