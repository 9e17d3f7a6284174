// Creating cues from the game's one generator.
#include <gtest/gtest.h>

#include <map>

#include "game_fixture.hpp"

namespace zelvane::testing {
namespace {

TEST(Cue, CreatedCueSoundsAtOnceAndLivesItsTime) {
  TestGame t;
  const Cue cue = t->spawn_cue(100.0, 1.0);
  EXPECT_DOUBLE_EQ(cue.born, 100.0);
  EXPECT_DOUBLE_EQ(cue.pulse_after, 100.0);
  EXPECT_DOUBLE_EQ(cue.deadline, 101.75);
}

// Every lane is equally likely and hazards make 28 percent of cues.
TEST(Cue, LanesAreUniformAndHazardsAreTwentyEightPercent) {
  TestGame t;
  constexpr int kCues = 20000;
  std::map<double, int> lanes;
  int hazards = 0;
  for (int i = 0; i < kCues; ++i) {
    const Cue cue = t->spawn_cue(0.0, 1.0);
    ++lanes[cue.lane];
    if (cue.kind == CueKind::Hazard) ++hazards;
    ASSERT_TRUE(cue.kind == CueKind::Hazard || cue.kind == CueKind::Signal);
  }
  ASSERT_EQ(lanes.size(), LANES.size());
  for (double lane : LANES) EXPECT_NEAR(lanes[lane], kCues / 5.0, 400) << lane;
  EXPECT_NEAR(hazards, kCues * 0.28, 400);
}

}  // namespace
}  // namespace zelvane::testing
