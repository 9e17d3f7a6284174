// A run started and left from the main menu, as the player does it.
#include <gtest/gtest.h>

#include "game_fixture.hpp"

namespace zelvane::testing {
namespace {

TEST(RunFromMenu, StartGameThenEscapeReturnsToTheMainMenu) {
  TestGame t;
  t.clock().at_frame(1, [] { push_key(SDLK_RETURN); });
  t.clock().at_frame(3, [] { push_key(SDLK_ESCAPE); });
  t.clock().at_frame(4, [] { push_key(SDLK_ESCAPE); });
  t->run();
  const std::vector<std::string> lines = t.lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{"Main Menu. Start Game.", "Start Game selected", "Game start. Listen.",
                                      "Paused. Returning to menu.", "Main Menu. Start Game."}));
  EXPECT_EQ(t.music_requests.size(), 5u);  // run, menu, the run's own, after it, menu
  EXPECT_EQ(t.music_requests[2], t->selected_music_key());
  EXPECT_EQ(t->progress["total_runs"], 1);
  EXPECT_FALSE(t->running);
}

}  // namespace
}  // namespace zelvane::testing
