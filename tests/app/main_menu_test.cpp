#include <gtest/gtest.h>

#include "support/test_game.hpp"

namespace zelvane::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(MainMenu, StartUpSpeaksIntroThenEntryAndPlaysStartBetween) {
  TestGame t;
  t.clock().at_frame(1, [] { push_key(SDLK_ESCAPE); });
  t->run();
  const Lines lines = t.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Zelvane. Main menu. Use arrow keys and Enter.");
  EXPECT_EQ(lines.back(), "Main Menu. Start Game.");
  ASSERT_EQ(t.speech->spoken.size(), 2u);
  EXPECT_TRUE(t.speech->spoken[0].interrupt);
  ASSERT_EQ(t.sounds.size(), 1u);
  EXPECT_EQ(t.sounds[0].name, "start");
  EXPECT_FALSE(t->running);
}

}  // namespace
}  // namespace zelvane::testing
