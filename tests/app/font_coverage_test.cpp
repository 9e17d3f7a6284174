#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app_fixture.hpp"
#include "audio/sdl_handles.hpp"
#include "support/utf8.hpp"
#include "app/text_table.hpp"

namespace zelvane::testing {
namespace {

// The face the game draws every text with (Debian's fonts-unifont).
constexpr const char* kGameFont = "/usr/share/fonts/opentype/unifont/unifont_jp.otf";

// The code points of a text through the game's own UTF-8 walker. Ill-formed
// input gives no code points at all, so a broken text cannot pass the
// coverage check by decoding to nothing.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::vector<char32_t> points;
  for (std::size_t pos = 0; pos < text.size();) points.push_back(next_code_point(text, pos));
  return points;
}

class GameFont : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    font_.reset(TTF_OpenFont(kGameFont, 34));
    ASSERT_NE(font_, nullptr) << TTF_GetError();
  }
  void TearDown() override {
    font_.reset();
    TTF_Quit();
  }
  bool has_glyph(char32_t point) const { return TTF_GlyphIsProvided32(font_.get(), point) != 0; }

  FontPtr font_;
};

TEST(Utf8Decoding, DecodesEveryScriptAndRefusesIllFormedInput) {
  EXPECT_EQ(decode_utf8("Aя։。\xF0\x9F\x98\x80"),
            (std::vector<char32_t>{U'A', U'я', U'։', U'。', char32_t{0x1F600}}));
  for (std::string_view bad : {"\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                               "\xF4\x90\x80\x80", "\xF8\x88\x80\x80", "A\xE3\x80"}) {
    EXPECT_EQ(decode_utf8(bad), std::nullopt) << ::testing::PrintToString(std::string(bad));
  }
}

// The check can fail: the face covers the Basic Multilingual Plane only.
TEST_F(GameFont, KnowsWhichCharactersItLacks) {
  EXPECT_TRUE(has_glyph(U'A'));
  EXPECT_FALSE(has_glyph(0x1F600));
}

TEST_F(GameFont, DrawsEveryCharacterOfEveryTextOfEveryLanguage) {
  std::ostringstream missing;
  std::size_t checked = 0;
  for (const auto& code : LANGUAGES) {
    for (const auto& [key, value] : *TEXT.at(code)) {
      for (const auto& text : texts_of(value)) {
        const auto points = decode_utf8(text);
        ASSERT_TRUE(points.has_value()) << code << "/" << key << " is not well-formed UTF-8";
        for (char32_t point : *points) {
          ++checked;
          if (!has_glyph(point)) missing << ' ' << code << '/' << key << ":U+" << std::hex << std::uppercase
                                         << static_cast<std::uint32_t>(point) << std::dec;
        }
      }
    }
  }
  EXPECT_GT(checked, 5000u);
  EXPECT_EQ(missing.str(), "") << "characters without a glyph:" << missing.str();
}

}  // namespace
}  // namespace zelvane::testing
