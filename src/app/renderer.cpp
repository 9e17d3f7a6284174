#include "app/renderer.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "app/vantrel.hpp"
#include "support/path_text.hpp"
#include "support/text.hpp"

namespace zelvane {
namespace {

constexpr SDL_Color kBackground{14, 18, 24, 255};
constexpr SDL_Color kTitleColor{230, 235, 240, 255};
constexpr SDL_Color kLineColor{135, 220, 190, 255};
constexpr SDL_Color kFooterColor{160, 168, 178, 255};
constexpr int kMargin = 32;
constexpr int kTextWidth = WINDOW_WIDTH - 2 * kMargin;  // 756 pixels
constexpr int kTitleY = 42;
constexpr int kLineY = 140;
constexpr int kFooterY = 280;
constexpr int kMaxLines = 3;

int text_width(TTF_Font* font, const std::string& text) {
  int width = 0;
  int height = 0;
  if (TTF_SizeUTF8(font, text.c_str(), &width, &height) != 0) return 0;
  return width;
}

// A fully transparent 32-bit image, the canvas of a text image.
SurfacePtr transparent_image(int width, int height) {
  SurfacePtr image{
      SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32, SDL_PIXELFORMAT_ARGB8888)};
  if (image) SDL_FillRect(image.get(), nullptr, SDL_MapRGBA(image->format, 0, 0, 0, 0));
  return image;
}

// One line, anti-aliased on a transparent background; nothing for an empty
// text, which the font library does not render.
SurfacePtr render_line(TTF_Font* font, const std::string& text, SDL_Color color) {
  if (text.empty()) return nullptr;
  return SurfacePtr{TTF_RenderUTF8_Blended(font, text.c_str(), color)};
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while ((pos = text.find_first_not_of(BLANKS, pos)) != std::string::npos) {
    const std::size_t end = text.find_first_of(BLANKS, pos);
    words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

// Greedy wrapping: a word joins the current line while the line stays within
// max_width; a word wider than max_width stands alone on a line of its own.
std::vector<std::string> wrap_words(TTF_Font* font, const std::vector<std::string>& words, int max_width) {
  std::vector<std::string> lines;
  std::string current;
  for (const auto& word : words) {
    std::string candidate = current.empty() ? word : current + " " + word;
    if (current.empty() || text_width(font, candidate) <= max_width) {
      current = std::move(candidate);
    } else {
      lines.push_back(std::move(current));
      current = word;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

void blit_at(SDL_Surface* image, SDL_Surface* target, int x, int y) {
  if (image == nullptr || target == nullptr) return;
  SDL_Rect place{x, y, image->w, image->h};
  SDL_BlitSurface(image, nullptr, target, &place);
}

// A copy in fonts/ beside the game wins, then the system's.
std::vector<std::filesystem::path> font_candidates(const std::filesystem::path& root) {
  return {root / "fonts" / "unifont_jp.otf", "/usr/share/fonts/opentype/unifont/unifont_jp.otf",
          "/usr/share/fonts/opentype/unifont/unifont.otf"};
}

}  // namespace

FontPtr open_font(const std::filesystem::path& root, int size) {
  for (const auto& path : font_candidates(root)) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    if (FontPtr font{TTF_OpenFont(path_utf8(path).c_str(), size)}) return font;
  }
  throw StartupError(
      "Cannot open the font unifont_jp.otf (looked in fonts/ beside the game and in "
      "/usr/share/fonts/opentype/unifont/)");
}

SurfacePtr Vantrel::fit_text(const std::string& text, TTF_Font* font, int max_width, SDL_Color color) const {
  return zelvane::fit_text(text, font, max_width, color);
}

SurfacePtr fit_text(const std::string& text, TTF_Font* font, int max_width, SDL_Color color) {
  const int line_height = TTF_FontLineSkip(font);
  if (text_width(font, text) <= max_width) {
    if (SurfacePtr line = render_line(font, text, color)) return line;
    return transparent_image(max_width, line_height);
  }
  const std::vector<std::string> lines = wrap_words(font, split_words(text), max_width);
  const int count = static_cast<int>(lines.size());
  SurfacePtr image = transparent_image(max_width, line_height * std::max(count, 1));
  if (!image) return image;
  for (int i = 0; i < std::min(count, kMaxLines); ++i) {
    SurfacePtr line = render_line(font, lines[static_cast<std::size_t>(i)], color);
    if (!line) continue;
    // Copy the glyphs' colour and coverage as they are; the lines never
    // overlap, so there is nothing beneath to blend with.
    SDL_SetSurfaceBlendMode(line.get(), SDL_BLENDMODE_NONE);
    SDL_Rect place{0, i * line_height, line->w, line->h};
    SDL_BlitSurface(line.get(), nullptr, image.get(), &place);
  }
  return image;
}

void Vantrel::refresh_window_surface() {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_.get(), &width, &height);
  if (width != WINDOW_WIDTH || height != WINDOW_HEIGHT) SDL_SetWindowSize(window_.get(), WINDOW_WIDTH, WINDOW_HEIGHT);
  screen = SDL_GetWindowSurface(window_.get());
}

void Vantrel::show_screen(const ScreenText& text) {
  if (shown_ && *shown_ == text) return;
  draw_screen(text.title, text.line, text.footer);
}

void Vantrel::draw_screen(const std::string& title, const std::string& line, const std::string& footer) {
  shown_.reset();
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_.get(), &width, &height);
  if (screen == nullptr || width != screen->w || height != screen->h) refresh_window_surface();
  if (screen == nullptr) return;
  ++paints_;
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, kBackground.r, kBackground.g, kBackground.b));
  SurfacePtr title_image = render_line(font.get(), title, kTitleColor);
  SurfacePtr line_image = fit_text(line, font.get(), kTextWidth, kLineColor);
  SurfacePtr footer_image = fit_text(footer, small_font.get(), kTextWidth, kFooterColor);
  blit_at(title_image.get(), screen, kMargin, kTitleY);
  blit_at(line_image.get(), screen, kMargin, kLineY);
  blit_at(footer_image.get(), screen, kMargin, kFooterY);
  // A present that fails means the surface went stale under us (a resize
  // between the size check and now): the next frame draws on a fresh one.
  if (SDL_UpdateWindowSurface(window_.get()) != 0) {
    refresh_window_surface();
    return;
  }
  shown_ = ScreenText{title, line, footer};
}

}  // namespace zelvane
