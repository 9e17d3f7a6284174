#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "app/text_table.hpp"
#include "records/progress.hpp"

namespace zelvane::testing {
namespace {

constexpr SDL_Color kColor{135, 220, 190, 255};

int width_of(TTF_Font* font, const std::string& text) {
  int w = 0;
  int h = 0;
  TTF_SizeUTF8(font, text.c_str(), &w, &h);
  return w;
}

Uint32 pixel(SDL_Surface* image, int x, int y) {
  const auto* row = static_cast<const Uint8*>(image->pixels) + y * image->pitch;
  return reinterpret_cast<const Uint32*>(row)[x];
}

bool band_is_empty(SDL_Surface* image, int top, int height) {
  for (int y = top; y < std::min(image->h, top + height); ++y) {
    for (int x = 0; x < image->w; ++x) {
      Uint8 r, g, b, a;
      SDL_GetRGBA(pixel(image, x, y), image->format, &r, &g, &b, &a);
      if (a != 0) return false;
    }
  }
  return true;
}

// fit_text needs only the text renderer and the game's font.
class FitText : public ::testing::Test {
 protected:
  FitText() {
    EXPECT_EQ(TTF_Init(), 0) << TTF_GetError();
    font_ = open_font({}, LARGE_FONT_SIZE);
  }
  ~FitText() override {
    font_.reset();
    TTF_Quit();
  }

  TTF_Font* font() { return font_.get(); }
  int line_height() { return TTF_FontLineSkip(font()); }
  SurfacePtr fit(const std::string& text, int max_width) { return fit_text(text, font(), max_width, kColor); }

  // Each expected line must stand, pixel for pixel, in its band of the
  // image: what the font draws for that line alone, cut at the image's edge,
  // with nothing else beside it.
  void expect_lines(SDL_Surface* image, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SurfacePtr alone{TTF_RenderUTF8_Blended(font(), lines[i].c_str(), kColor)};
      ASSERT_TRUE(alone);
      const int top = static_cast<int>(i) * line_height();
      const int rows = std::min(alone->h, line_height());
      int differing = 0;
      for (int y = 0; y < rows && top + y < image->h; ++y) {
        for (int x = 0; x < image->w; ++x) {
          const Uint32 want = x < alone->w ? pixel(alone.get(), x, y) : 0;
          Uint8 r, g, b, a;
          SDL_GetRGBA(pixel(image, x, top + y), image->format, &r, &g, &b, &a);
          Uint8 wr, wg, wb, wa;
          SDL_GetRGBA(want, alone->format, &wr, &wg, &wb, &wa);
          // Beyond the line's own width only the middle rows are checked: a
          // neighbouring line's tallest glyphs may reach a row into this band.
          const bool edge_row = y < 2 || y >= rows - 2;
          if (x >= alone->w && edge_row) continue;
          if (a != wa || (wa != 0 && (r != wr || g != wg || b != wb))) ++differing;
        }
      }
      EXPECT_EQ(differing, 0) << "line " << i << ": \"" << lines[i] << "\"";
    }
  }

  FontPtr font_;
};

TEST_F(FitText, ExactFitStaysOneLineWithItsSpaces) {
  const std::string text = "Score 10   Lives 3   Time 7   Coins 45";
  const int exact = width_of(font(), text);
  SurfacePtr image = fit(text, exact);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->w, exact);
  EXPECT_LE(image->h, line_height() * 2);
  expect_lines(image.get(), {text});
}

TEST_F(FitText, OnePixelTooNarrowIsRejoinedWithSingleSpaces) {
  const std::string text = "Score 10   Lives 3   Time 7   Coins 45";
  const int max_width = width_of(font(), text) - 1;
  SurfacePtr image = fit(text, max_width);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->w, max_width);
  EXPECT_EQ(image->h, line_height());
  expect_lines(image.get(), {"Score 10 Lives 3 Time 7 Coins 45"});
}

TEST_F(FitText, WrapsGreedilyAtTheWidth) {
  const std::string text = "Up and Down choose. Enter selects. Escape goes back.";
  const int max_width =
      std::max(width_of(font(), "Up and Down choose. Enter"), width_of(font(), "selects. Escape goes back."));
  ASSERT_GT(width_of(font(), "Up and Down choose. Enter selects."), max_width);
  SurfacePtr image = fit(text, max_width);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->h, 2 * line_height());
  expect_lines(image.get(), {"Up and Down choose. Enter", "selects. Escape goes back."});
}

TEST_F(FitText, EmptyTextIsAnEmptyImage) {
  SurfacePtr image = fit("", 756);
  ASSERT_TRUE(image);
  EXPECT_TRUE(band_is_empty(image.get(), 0, image->h));
}

TEST_F(FitText, OnlySpacesTooWideGiveOneEmptyLine) {
  const std::string spaces(400, ' ');
  ASSERT_GT(width_of(font(), spaces), 200);
  SurfacePtr image = fit(spaces, 200);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->w, 200);
  EXPECT_EQ(image->h, line_height());
  EXPECT_TRUE(band_is_empty(image.get(), 0, image->h));
}

TEST_F(FitText, OverlongWordStandsAloneCutAtTheEdge) {
  const std::string word = "Supercalifragilisticexpialidocious";
  const int max_width = width_of(font(), "ab cd ef");
  ASSERT_GT(width_of(font(), word), max_width);
  SurfacePtr image = fit("ab " + word + " cd", max_width);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->h, 3 * line_height());
  expect_lines(image.get(), {"ab", word, "cd"});
}

TEST_F(FitText, FourLinesShowOnlyTheFirstThree) {
  const std::string text = "one\ttwo\nthree  four";
  SurfacePtr image = fit(text, width_of(font(), "one") + 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->h, 4 * line_height());
  expect_lines(image.get(), {"one", "two", "three"});
  EXPECT_TRUE(band_is_empty(image.get(), 3 * line_height() + 2, line_height() - 2));
}

TEST(DrawScreen, PaintsTheBackgroundAndTheThreeTexts) {
  TestGame t;
  t->draw_screen("Title", "Line", "Footer");
  SDL_Surface* screen = t->screen;
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->w, 820);
  EXPECT_EQ(screen->h, 390);
  Uint8 r, g, b;
  SDL_GetRGB(pixel(screen, 5, 5), screen->format, &r, &g, &b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{14, 18, 24}));
  // Somewhere in each text's band a pixel is lit in that text's colour.
  auto has_colour = [&](int top, int height, SDL_Color c) {
    for (int y = top; y < top + height; ++y) {
      for (int x = 32; x < 300; ++x) {
        SDL_GetRGB(pixel(screen, x, y), screen->format, &r, &g, &b);
        if (r == c.r && g == c.g && b == c.b) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(has_colour(42, 40, SDL_Color{230, 235, 240, 255}));
  EXPECT_TRUE(has_colour(140, 40, SDL_Color{135, 220, 190, 255}));
  EXPECT_TRUE(has_colour(280, 30, SDL_Color{160, 168, 178, 255}));
  EXPECT_STREQ(SDL_GetWindowTitle(t->window()), "Zelvane");
}

}  // namespace
}  // namespace zelvane::testing

namespace zelvane::testing {
namespace {

// Words of a text as the line breaking sees them: runs between blanks.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

struct DrawnText {
  std::string where;
  std::string text;
  TTF_Font* font;
};

// Every text that the screens draw in the line (large font) or the footer
// (small font), in every language, with the widest values the game fills
// in: each must break into at most three lines of the 756-pixel text
// column, and no single word may be wider than the column, which would
// push the rest of the text out of sight.
TEST(DrawnTexts, EveryLineAndFooterOfEveryLanguageFitsTheWindow) {
  constexpr int kColumn = 756;
  constexpr int kMaxLines = 3;
  TestGame t({.progress_json = R"({"coins": 99999, "owned": {"audio_theme": true},
      "consumables": {"extra_life": 99, "slow_cues": 99, "hazard_shield": 99}})"});
  const std::vector<std::string> menu = {"start_game", "shop", "settings", "how_to_play", "quit", "back"};
  for (const auto& code : LANGUAGES) {
    t->settings["language"] = code;
    t->settings["music_track"] = 4;  // the longest track name
    std::vector<DrawnText> drawn;
    for (const char* key : {"menu_help", "shop_help", "settings_help", "game_footer", "how_footer"}) {
      drawn.push_back({key, t->tr(key), t->small_font.get()});
    }
    for (const auto& key : menu) drawn.push_back({key, t->tr(key), t->font.get()});
    for (const auto& item : SHOP_ITEMS) drawn.push_back({item.id, t->shop_label(item.id), t->font.get()});
    for (int row = 0; row < static_cast<int>(SettingRow::Back); ++row) {
      drawn.push_back({"settings row " + std::to_string(row), t->setting_label(static_cast<SettingRow>(row)),
                       t->font.get()});
    }
    drawn.push_back({"hud", t->tr("hud", {{"score", "99999"}, {"lives", "4"}, {"time", "999.9"}, {"coins", "99999"}}),
                     t->font.get()});
    drawn.push_back({"return_prompt", t->tr("return_prompt"), t->font.get()});
    for (const auto& d : drawn) {
      SCOPED_TRACE(code + "/" + d.where + ": " + d.text);
      for (const auto& word : words_of(d.text)) EXPECT_LE(width_of(d.font, word), kColumn) << word;
      const SurfacePtr image = t->fit_text(d.text, d.font, kColumn, kColor);
      ASSERT_TRUE(image);
      EXPECT_LE(image->h, kMaxLines * TTF_FontLineSkip(d.font));
    }
  }
}

}  // namespace
}  // namespace zelvane::testing
