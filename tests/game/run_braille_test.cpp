// A run on the braille display: the status line, which changes without being
// said, goes to the display as the window draws it, between the texts said.
#include <gtest/gtest.h>

#include "game_fixture.hpp"

namespace zelvane::testing {
namespace {

TEST(RunBraille, StatusLinesGoToTheDisplayAsDrawnAndTheEndOfTheRunInOrder) {
  auto log = std::make_shared<BrailleLog>();
  GameOptions options = with_records("", R"({"high_score": 5})");
  options.braille_factory = recording_braille(log);
  RunHarness h(options);
  h.follow({{0.0, "hazard", Reply::Correct}, {-1.0, "signal", Reply::None}});
  h.play();

  std::vector<std::string> drawn;
  for (const ScreenText& text : h.t.drawn) drawn.push_back(text.line);
  EXPECT_EQ(log->statuses, drawn);
  ASSERT_FALSE(log->statuses.empty());
  EXPECT_NE(log->statuses.back().find("Lives 0"), std::string::npos);

  std::vector<std::string> shown;
  for (const auto& [text, interrupt] : log->shown) shown.push_back(text);
  EXPECT_EQ(shown, h.t.lines());
  ASSERT_GE(log->shown.size(), 2u);
  // The end of the run is said on its own: each line follows the one
  // before, on the display as in speech.
  EXPECT_EQ(log->shown.back(), std::make_pair(std::string("New high score 15."), false));
  EXPECT_EQ(log->shown[log->shown.size() - 2],
            std::make_pair(std::string("Game over. Final score 15. Coins earned 1."), false));
}

}  // namespace
}  // namespace zelvane::testing
