// Answers to a cue in a whole run: the judgement of every key at every lane
// for both kinds, the points with and without the score boost, and the keys
// and events that must change nothing.
#include <gtest/gtest.h>

#include "game_fixture.hpp"

namespace zelvane::testing {
namespace {

using Texts = std::vector<std::string>;

struct AnswerRow {
  double lane;
  const char* kind;
  SDL_Keycode key;
  const char* plain;    // what is spoken for the answer; empty: nothing happens
  const char* boosted;  // the same with the score boost owned
};

constexpr const char* kWrong = "Wrong. 2 lives.";

// Toward a signal (Up for the centre), away from a hazard (Left or Right for
// one at the centre, never Up); a signal scores 10 (13 boosted), a hazard 15
// (19 boosted).
const std::vector<AnswerRow> kAnswers = {
    {-1.0, "signal", SDLK_LEFT, "Good. Score 10.", "Good. Score 13."},
    {-1.0, "signal", SDLK_UP, kWrong, kWrong},
    {-1.0, "signal", SDLK_RIGHT, kWrong, kWrong},
    {-1.0, "hazard", SDLK_LEFT, kWrong, kWrong},
    {-1.0, "hazard", SDLK_UP, kWrong, kWrong},
    {-1.0, "hazard", SDLK_RIGHT, "Good. Score 15.", "Good. Score 19."},
    {-0.5, "signal", SDLK_LEFT, "Good. Score 10.", "Good. Score 13."},
    {-0.5, "signal", SDLK_UP, kWrong, kWrong},
    {-0.5, "signal", SDLK_RIGHT, kWrong, kWrong},
    {-0.5, "hazard", SDLK_LEFT, kWrong, kWrong},
    {-0.5, "hazard", SDLK_UP, kWrong, kWrong},
    {-0.5, "hazard", SDLK_RIGHT, "Good. Score 15.", "Good. Score 19."},
    {0.0, "signal", SDLK_LEFT, kWrong, kWrong},
    {0.0, "signal", SDLK_UP, "Good. Score 10.", "Good. Score 13."},
    {0.0, "signal", SDLK_RIGHT, kWrong, kWrong},
    {0.0, "hazard", SDLK_LEFT, "Good. Score 15.", "Good. Score 19."},
    {0.0, "hazard", SDLK_UP, kWrong, kWrong},
    {0.0, "hazard", SDLK_RIGHT, "Good. Score 15.", "Good. Score 19."},
    {0.5, "signal", SDLK_LEFT, kWrong, kWrong},
    {0.5, "signal", SDLK_UP, kWrong, kWrong},
    {0.5, "signal", SDLK_RIGHT, "Good. Score 10.", "Good. Score 13."},
    {0.5, "hazard", SDLK_LEFT, "Good. Score 15.", "Good. Score 19."},
    {0.5, "hazard", SDLK_UP, kWrong, kWrong},
    {0.5, "hazard", SDLK_RIGHT, kWrong, kWrong},
    {1.0, "signal", SDLK_LEFT, kWrong, kWrong},
    {1.0, "signal", SDLK_UP, kWrong, kWrong},
    {1.0, "signal", SDLK_RIGHT, "Good. Score 10.", "Good. Score 13."},
    {1.0, "hazard", SDLK_LEFT, "Good. Score 15.", "Good. Score 19."},
    {1.0, "hazard", SDLK_UP, kWrong, kWrong},
    {1.0, "hazard", SDLK_RIGHT, kWrong, kWrong},
    // A, W and D are Left, Up and Right.
    {-0.5, "signal", SDLK_a, "Good. Score 10.", "Good. Score 13."},
    {0.0, "signal", SDLK_w, "Good. Score 10.", "Good. Score 13."},
    {0.0, "hazard", SDLK_w, kWrong, kWrong},
    {-1.0, "hazard", SDLK_d, "Good. Score 15.", "Good. Score 19."},
    // No other key answers a cue.
    {0.0, "signal", SDLK_DOWN, "", ""},
    {0.0, "hazard", SDLK_s, "", ""},
    {0.0, "signal", SDLK_RETURN, "", ""},
    {1.0, "signal", SDLK_SPACE, "", ""},
    {0.0, "signal", SDLK_KP_8, "", ""},
};

class Answers : public ::testing::TestWithParam<bool> {};

// Each row is one run on the same game: the cue is answered in the frame
// after its creation and the run is left with Escape the frame after.
TEST_P(Answers, JudgementAndPointsOfEveryKeyAtEveryLane) {
  const bool boost = GetParam();
  RunHarness h(with_records("", boost ? R"({"owned": {"score_boost": true}})" : ""));
  for (const AnswerRow& row : kAnswers) {
    SCOPED_TRACE(::testing::Message() << row.kind << " at " << row.lane << ", key " << SDL_GetKeyName(row.key));
    const std::size_t spoken_before = h.t.speech->spoken.size();
    const std::size_t sounds_before = h.t.sounds.size();
    h.place_next_cue(row.lane, row.kind);
    h.hurry_first_cue();
    const int created = h.first_frame_at(h.t.clock().time + 1.0);
    h.key_in_frame(created, row.key);
    h.key_in_frame(created + 1, SDLK_ESCAPE);
    h.play();

    const std::string result = boost ? row.boosted : row.plain;
    const std::string cue = sound_id(std::string(row.kind) == "hazard" ? "hazard" : "target", row.lane);
    Texts spoken = {"Game start. Listen."};
    Texts sounds = {"start@0", cue, cue};
    if (!result.empty()) {
      spoken.push_back(result);
      sounds.push_back(sound_id(result == kWrong ? "fail" : "success", row.lane));
    }
    spoken.push_back("Paused. Returning to menu.");
    EXPECT_EQ(h.spoken_from(spoken_before), spoken);
    EXPECT_EQ(h.sounds_from(sounds_before), sounds);
  }
}

INSTANTIATE_TEST_SUITE_P(ScoreBoost, Answers, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Owned" : "NotOwned"; });

// Only direction keys answer, and only while a cue is live; everything else
// that reaches a run leaves the cue live and the run unchanged.
TEST(Answers, IgnoredKeysAndEventsLeaveTheCueLive) {
  RunHarness h;
  h.place_next_cue(0.0, "signal");
  h.key_in_frame(h.current_frame(), SDLK_UP);  // no cue yet
  const int created = h.first_frame_at(h.t.clock().time + 1.0);
  h.t.clock().at_frame(created, [] {
    push_key(SDLK_DOWN);
    push_key(SDLK_s);
    push_key(SDLK_RETURN);
    push_key(SDLK_SPACE);
    push_key(SDLK_KP_ENTER);
    push_key(SDLK_UP, /*repeat=*/true);
    push_key_up(SDLK_UP);
    push_mouse_click();
  });
  h.key_in_frame(created + 1, SDLK_UP);
  h.key_in_frame(created + 2, SDLK_ESCAPE);
  h.play();
  EXPECT_EQ(h.spoken_from(), (Texts{"Game start. Listen.", "Good. Score 10.", "Paused. Returning to menu."}));
  EXPECT_EQ(h.sounds_from(), (Texts{"start@0", "target@0", "target@0", "success@0"}));
  EXPECT_EQ(h.sound_frames.back(), created + 2);
}

// The echo of a stereo preview plays "target" hard right, with or without a
// live cue, and changes nothing else: the cue is still missed on time.
TEST(Answers, StereoEchoPlaysTargetHardRightAndNothingElse) {
  RunHarness h;
  h.place_next_cue(-1.0, "hazard");
  h.t.clock().at_frame(h.current_frame(), push_echo);
  const int created = h.first_frame_at(h.t.clock().time + 1.0);
  const double born = h.time_of(created);
  h.t.clock().at_frame(created, push_echo);
  const int missed = h.first_frame_at(born + 1.75 * (1.0 - 1.0 / 180));
  h.key_in_frame(missed, SDLK_ESCAPE);
  h.play();
  const Texts sounds = h.sounds_from();
  ASSERT_GE(sounds.size(), 6u);
  EXPECT_EQ(sounds[1], "target@1");
  EXPECT_EQ(h.sound_frames[1], h.first_frame + 1);
  EXPECT_EQ((Texts{sounds[2], sounds[3], sounds[4]}), (Texts{"hazard@-1", "hazard@-1", "target@1"}));
  EXPECT_EQ(h.sound_frames[4], created + 1);
  EXPECT_EQ(sounds.back(), "fail@0");
  EXPECT_EQ(h.sound_frames.back(), missed);
  EXPECT_EQ(h.spoken_from(), (Texts{"Game start. Listen.", "Miss. 2 lives.", "Paused. Returning to menu."}));
}

// After every answer, the shield's included, the pause before the next cue
// is a fresh draw u of the one generator (0.25 to 0.8) times the difficulty
// of the answer's frame; after a miss it is 0.35 times the difficulty, with
// no draw. The cue after the pause comes from the next draws.
TEST(Answers, PauseBeforeTheNextCue) {
  struct Row {
    const char* name;
    const char* progress_json;
    Reply reply;
    const char* result;
  };
  const std::vector<Row> rows = {
      {"right", "", Reply::Correct, "success@1"},
      {"wrong", "", Reply::Wrong, "fail@1"},
      {"forgiven", R"({"consumables": {"hazard_shield": 1}})", Reply::Wrong, "success@1"},
      {"missed", "", Reply::None, "fail@0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunHarness h(with_records("", row.progress_json));
    h.place_next_cue(1.0, "hazard");
    const bool answered = row.reply != Reply::None;
    // What the game will draw: the first cue, the pause factor (only after
    // an answer), the second cue.
    const Random placed = h.t->random();
    h.t->spawn_cue(0.0, 1.0);
    const double u = answered ? h.t->random().between(0.25, 0.8) : 0.0;
    const Cue second = h.t->spawn_cue(0.0, 1.0);
    h.t->random() = placed;

    h.hurry_first_cue();
    const int created = h.first_frame_at(h.t.clock().time + 1.0);
    int result_frame = 0;
    double pause = 0.0;
    if (answered) {
      h.key_in_frame(created, answer_key(1.0, "hazard", row.reply == Reply::Correct));
      result_frame = created + 1;  // run time 1 s and two frames: elapsed 1
      pause = u * (1.0 - 1.0 / 180);
    } else {
      result_frame = h.first_frame_at(h.time_of(created) + 1.75 * (1.0 - 1.0 / 180));  // elapsed 2 by then
      pause = 0.35 * (1.0 - 2.0 / 180);
    }
    const int next_created = h.first_frame_at(h.time_of(result_frame) + pause);
    h.key_in_frame(next_created, SDLK_ESCAPE);
    h.play();

    // Only the missed cue sounds again before its result.
    const std::string next = sound_id(cue_sound(second), second.lane);
    const Texts sounds = h.sounds_from();
    ASSERT_GE(sounds.size(), 6u);
    EXPECT_EQ(Texts(sounds.begin(), sounds.begin() + 3), (Texts{"start@0", "hazard@1", "hazard@1"}));
    EXPECT_EQ(Texts(sounds.end() - 3, sounds.end()), (Texts{row.result, next, next}));
    EXPECT_EQ(sounds.size() == 6, answered);
    const std::size_t result = sounds.size() - 3;
    EXPECT_EQ(h.sound_frames[result], result_frame);
    EXPECT_EQ(h.sound_frames[result + 1], next_created);
  }
}

}  // namespace
}  // namespace zelvane::testing
