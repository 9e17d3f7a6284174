// Arbitrary bytes (valid UTF-8 or not) through the line breaking of
// fit_text, with the large or the small font and any width from 1 to 1024
// pixels. Whatever the text, fit_text returns an image, and a wrapped image
// is exactly the width asked for and a whole number of lines high, with no
// more lines than the text has words.
//
// The game is brought up once, headless (testkit/headless.hpp): SDL's dummy
// drivers, no speech facility, a scratch program folder that already holds
// the fallback tones and downloads pointed at a port where nothing listens.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "app/vantrel.hpp"
#include "testkit/headless.hpp"

namespace {

constexpr SDL_Color kColor{135, 220, 190, 255};

struct Headless {
  zelvane::testing::TempDir scratch{"zelvane-fit-text-fuzz"};
  std::unique_ptr<zelvane::Vantrel> game;
};

Headless& headless() {
  static Headless state;
  return state;
}

std::size_t word_count(const std::string& text) {
  std::size_t words = 0;
  bool in_word = false;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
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
  zelvane::testing::use_headless_environment(zelvane::testing::ExistingValues::replace);
  Headless& state = headless();
  zelvane::testing::add_fallback_tones(state.scratch.path());
  state.game = std::make_unique<zelvane::Vantrel>(zelvane::testing::headless_platform(state.scratch.path(), 1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  zelvane::Vantrel& game = *headless().game;
  // First byte: the font and the high bits of the width; second: its low bits.
  TTF_Font* font = (data[0] & 0x80) ? game.small_font.get() : game.font.get();
  const int max_width = 1 + (((data[0] & 0x03) << 8) | data[1]);
  // The renderer takes C strings: a text ends at its first NUL byte.
  const std::string raw(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string text = raw.substr(0, raw.find('\0'));

  zelvane::SurfacePtr image = game.fit_text(text, font, max_width, kColor);
  if (!image) abort();
  if (width_of(font, text) <= max_width) return 0;
  const int line_height = TTF_FontLineSkip(font);
  const auto lines = static_cast<std::size_t>(image->h / line_height);
  if (image->w != max_width) abort();
  if (image->h % line_height != 0 || lines < 1) abort();
  if (lines > std::max<std::size_t>(word_count(text), 1)) abort();
  return 0;
}
