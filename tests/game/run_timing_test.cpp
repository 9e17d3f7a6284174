// The order of a frame's steps and the clock of a run: when a cue sounds,
// when it is missed, which frame a key press counts in, and how the pressure
// shortens cues as the run goes on.
#include <gtest/gtest.h>

#include "game_fixture.hpp"
#include "game/run_state.hpp"

namespace zelvane::testing {
namespace {

using Texts = std::vector<std::string>;

RunSetup run_setup(double started, double base_difficulty, bool hard_world) {
  RunSetup setup;
  setup.started = started;
  setup.base_difficulty = base_difficulty;
  setup.hard_world = hard_world;
  return setup;
}

constexpr double kFirstCueDifficultyNormal = 1.0 - 1.0 / 180;  // elapsed 1 at the first cue
constexpr double kFirstCueDifficultyHard = 1.0 - 3.0 / 75;     // elapsed 3 at the first cue

struct TimelineCase {
  const char* name;
  std::string settings_json;
  double interval;       // seconds between repetitions
  double cue_life;       // seconds the first cue stays live
  double stall;          // extra seconds of one slow frame, 0 for none
  // Roughly where the repetitions fall: the first this many frames after
  // creation, each later one this many frames after the one before (either
  // may be one frame later, as the sums of frame times round).
  int first_offset;
  int step;
  std::size_t repetitions;
};

void PrintTo(const TimelineCase& c, std::ostream* out) { *out << c.name; }

class RepetitionTimeline : public ::testing::TestWithParam<TimelineCase> {};

// An unanswered cue sounds twice in its frame of creation, again in the
// first frame at or after each due time (counted from the frame that last
// sounded it, so a slow frame pushes the later ones back), and is missed in
// the first frame at or after its deadline, after any repetition of that
// frame.
TEST_P(RepetitionTimeline, UnansweredCueRepeatsThenIsMissed) {
  const TimelineCase& c = GetParam();
  RunHarness h(with_records(c.settings_json));
  h.place_next_cue(-0.5, "signal");
  const double start = h.t.clock().time;
  const int created = h.first_frame_at(start + 1.0);
  if (c.stall > 0.0) h.stall_after_frame(created + 10, c.stall);
  const double born = h.time_of(created);
  const int missed = h.first_frame_at(born + c.cue_life);

  std::vector<int> expected = {created, created};
  for (int frame = h.first_frame_at(born + c.interval); frame <= missed;
       frame = h.first_frame_at(h.time_of(frame) + c.interval)) {
    expected.push_back(frame);
  }
  h.key_in_frame(missed, SDLK_ESCAPE);
  h.play();

  ASSERT_EQ(expected.size(), 2 + c.repetitions);
  for (std::size_t i = 2; i < expected.size(); ++i) {
    const int gap = expected[i] - expected[i - 1];
    const int rough = i == 2 ? c.first_offset : c.step;
    EXPECT_TRUE(gap == rough || gap == rough + 1) << "repetition " << i - 1 << " after " << gap << " frames";
  }
  Texts sounds = {"start@0"};
  sounds.insert(sounds.end(), expected.size(), "target@-0.5");
  sounds.push_back("fail@0");
  EXPECT_EQ(h.sounds_from(), sounds);
  std::vector<int> frames = {h.first_frame};
  frames.insert(frames.end(), expected.begin(), expected.end());
  frames.push_back(missed);
  EXPECT_EQ(h.sound_frames, frames);
  EXPECT_EQ(h.spoken_from(), (Texts{"Game start. Listen.", "Miss. 2 lives.", "Paused. Returning to menu."}));
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, RepetitionTimeline,
    ::testing::Values(
        TimelineCase{"Normal", "", 0.45, 1.75 * kFirstCueDifficultyNormal, 0.0, 27, 27, 3},
        // The first repetition comes 0.31 s late, at 11 frames; the next is
        // due 0.45 s after that frame, not 0.9 s after creation (25 frames
        // later).
        TimelineCase{"NormalWithSlowFrame", "", 0.45, 1.75 * kFirstCueDifficultyNormal, 0.31, 11, 27, 3},
        // A frame 2 s late is due for both: the cue sounds once more, then is missed.
        TimelineCase{"NormalWithLongStall", "", 0.45, 1.75 * kFirstCueDifficultyNormal, 2.0, 11, 27, 1},
        // 0.24 s is 14.4 frames: every repetition waits for the 15th frame.
        TimelineCase{"HardWorld", R"({"hard_world": true})", 0.24, 1.75 * kFirstCueDifficultyHard, 0.0, 15, 15, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// The deadline test of a frame comes before its key presses: a right key
// handled in the frame of the deadline finds the cue already missed, one
// frame earlier it scores.
TEST(FrameOrder, KeyInTheDeadlineFrameComesTooLate) {
  struct Row {
    int frames_before_deadline;
    Texts spoken;
    Texts sounds_after_cue;
  };
  const std::vector<Row> rows = {
      {0, {"Game start. Listen.", "Miss. 2 lives.", "Paused. Returning to menu."}, {"fail@0"}},
      {1, {"Game start. Listen.", "Good. Score 10.", "Paused. Returning to menu."}, {"success@0.5"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frames_before_deadline);
    RunHarness h;
    h.place_next_cue(0.5, "signal");
    const double born = h.time_of(h.first_frame_at(h.t.clock().time + 1.0));
    const int deadline = h.first_frame_at(born + 1.75 * kFirstCueDifficultyNormal);
    const int handled = deadline - row.frames_before_deadline;
    h.key_in_frame(handled - 1, SDLK_RIGHT);
    h.key_in_frame(deadline + 1, SDLK_ESCAPE);
    h.play();
    EXPECT_EQ(h.spoken_from(), row.spoken);
    Texts tail = h.sounds_from(h.t.sounds.size() - 1);
    EXPECT_EQ(tail, row.sounds_after_cue);
    EXPECT_EQ(h.sound_frames.back(), handled);
  }
}

// Creation comes before the key presses of its frame: a key handled in the
// frame that creates a cue is judged against it; one frame earlier there is
// no cue and the key does nothing.
TEST(FrameOrder, KeyInTheCreationFrameIsJudgedAgainstTheNewCue) {
  struct Row {
    int frames_before_creation;
    Texts spoken;
    Texts sounds;
  };
  const std::vector<Row> rows = {
      {0,
       {"Game start. Listen.", "Good. Score 10.", "Paused. Returning to menu."},
       {"start@0", "target@-1", "target@-1", "success@-1"}},
      {1, {"Game start. Listen.", "Paused. Returning to menu."}, {"start@0", "target@-1", "target@-1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frames_before_creation);
    RunHarness h;
    h.place_next_cue(-1.0, "signal");
    const int created = h.first_frame_at(h.t.clock().time + 1.0);
    h.key_in_frame(created - 1 - row.frames_before_creation, SDLK_LEFT);
    h.key_in_frame(created, SDLK_ESCAPE);
    h.play();
    EXPECT_EQ(h.spoken_from(), row.spoken);
    EXPECT_EQ(h.sounds_from(), row.sounds);
    EXPECT_EQ(h.sound_frames.back(), created);
  }
}

// Pressure falls once per whole scaled second from 1.0 to the world's floor.
TEST(Pressure, FollowsTheCurveOfEachWorld) {
  struct Row {
    double seconds;
    long long normal_elapsed;
    double normal_pressure;
    long long hard_elapsed;
    double hard_pressure;
  };
  const std::vector<Row> rows = {
      {0, 0, 1.0, 0, 1.0},         {1, 1, 0.9944, 3, 0.96},      {10, 10, 0.9444, 30, 0.6},
      {17, 17, 0.9056, 51, 0.32},  {30, 30, 0.8333, 90, 0.32},   {60, 60, 0.6667, 180, 0.32},
      {81, 81, 0.55, 243, 0.32},   {0.999, 0, 1.0, 2, 0.9733},   {300, 300, 0.55, 900, 0.32},
      {-0.5, 0, 1.0, 0, 1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    RunState normal(run_setup(500.0, 0.75, false));
    RunState hard(run_setup(500.0, 1.25, true));
    const FrameTime n = normal.begin_frame(500.0 + row.seconds);
    const FrameTime h = hard.begin_frame(500.0 + row.seconds);
    EXPECT_EQ(n.elapsed, row.normal_elapsed);
    EXPECT_NEAR(n.pressure, row.normal_pressure, 5e-5);
    EXPECT_NEAR(n.difficulty, 0.75 * n.pressure, 1e-12);
    EXPECT_EQ(h.elapsed, row.hard_elapsed);
    EXPECT_NEAR(h.pressure, row.hard_pressure, 5e-5);
    EXPECT_NEAR(h.difficulty, 1.25 * h.pressure, 1e-12);
  }
}

// How long a cue stays live: 1.75 x base difficulty x pressure, fixed when
// the cue is created.
TEST(Pressure, CueLifetimesByDifficultyAndWorld) {
  struct Row {
    const char* setting;
    bool slow_cues;
    double at_start;
    double normal_floor;
    double hard_floor;
  };
  const std::vector<Row> rows = {
      {"Easy", false, 2.1875, 1.203125, 0.7},       {"Normal", false, 1.75, 0.9625, 0.56},
      {"Hard", false, 1.3125, 0.721875, 0.42},      {"Easy", true, 2.58125, 1.4196875, 0.826},
      {"Normal", true, 2.065, 1.13575, 0.6608},     {"Hard", true, 1.54875, 0.8518125, 0.4956},
  };
  TestGame t;
  auto life_at = [&](const Row& row, bool hard_world, double seconds) {
    RunState run(run_setup(0.0, base_difficulty_for(row.setting, row.slow_cues), hard_world));
    const FrameTime& time = run.begin_frame(seconds);
    const Cue cue = t->spawn_cue(time.now, time.difficulty);
    return cue.deadline - cue.born;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.setting) + (row.slow_cues ? " with slow cues" : ""));
    EXPECT_NEAR(life_at(row, false, 0.0), row.at_start, 1e-9);
    EXPECT_NEAR(life_at(row, false, 81.0), row.normal_floor, 1e-9);
    EXPECT_NEAR(life_at(row, true, 17.0), row.hard_floor, 1e-9);
  }
}

// Every due time counts from the instant itself: a frame whose `now` equals
// it creates, repeats or misses.
TEST(FrameOrder, DueTimesIncludeTheirInstant) {
  RunState run(run_setup(100.0, 1.0, false));
  run.begin_frame(100.0 + 1.0 - 1e-9);
  EXPECT_FALSE(run.spawn_due());
  run.begin_frame(101.0);
  ASSERT_TRUE(run.spawn_due());
  Cue cue;
  cue.kind = CueKind::Signal;
  cue.pulse_after = 101.0;
  cue.deadline = 102.75;
  run.start_cue(cue);
  EXPECT_FALSE(run.spawn_due());
  EXPECT_TRUE(run.repeat_due());
  run.schedule_repeat();
  EXPECT_FALSE(run.repeat_due());
  run.begin_frame(101.45);
  EXPECT_TRUE(run.repeat_due());
  run.begin_frame(102.75 - 1e-9);
  EXPECT_FALSE(run.deadline_passed());
  run.begin_frame(102.75);
  EXPECT_TRUE(run.deadline_passed());
}

// The pause before the next cue is never below 0.08 s; only an answer in
// Hard World at the floor can ask for less.
TEST(Pressure, PausesAreNeverBelowTheShortest) {
  struct Row {
    bool hard_world;
    double base;
    double seconds;
    double factor;  // the answer's draw; 0 for a miss
    double pause;
  };
  const std::vector<Row> rows = {
      {true, 0.75, 17.0, 0.18, 0.08},      // 0.18 x 0.24 = 0.0432
      {true, 0.75, 17.0, 0.48, 0.1152},    // 0.48 x 0.24
      {true, 0.75, 17.0, 0.0, 0.084},      // a miss: 0.35 x 0.24
      {false, 0.75, 81.0, 0.25, 0.103125}, // the normal world's shortest
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.hard_world << " " << row.factor);
    RunSetup setup = run_setup(10.0, row.base, row.hard_world);
    setup.extra_life = true;
    RunState run(setup);
    Cue cue;
    cue.kind = CueKind::Signal;
    cue.deadline = 1e9;
    run.begin_frame(10.0 + row.seconds);
    run.start_cue(cue);
    if (row.factor > 0.0) {
      // A signal at the centre, caught with Up: it scores and costs nothing.
      EXPECT_EQ(run.answer(0, RunModifiers{}, row.factor), AnswerOutcome::Correct);
      EXPECT_EQ(run.lives(), 4);
      EXPECT_EQ(run.score(), 10);
    } else {
      run.begin_frame(10.0 + row.seconds);
      cue.deadline = 0.0;
      run.start_cue(cue);
      ASSERT_TRUE(run.deadline_passed());
      run.miss();
      EXPECT_EQ(run.lives(), 3);
    }
    EXPECT_FALSE(run.cue());
    EXPECT_NEAR(run.next_spawn() - (10.0 + row.seconds), row.pause, 1e-9);
  }
}

// The status line counts scaled whole seconds (three a second in Hard World)
// and shows the coin balance as it was before the run.
TEST(StatusLine, ShowsScaledSecondsAndTheCoinsBeforeSettlement) {
  struct Row {
    std::string settings_json;
    std::vector<std::pair<int, const char*>> frame_lines;  // frame of the run from 0, line drawn
  };
  const std::vector<Row> rows = {
      {"",
       {{0, "Score 0   Lives 3   Time 0   Coins 7"},
        {30, "Score 0   Lives 3   Time 0   Coins 7"},
        {90, "Score 0   Lives 3   Time 1   Coins 7"},
        {150, "Score 0   Lives 3   Time 2   Coins 7"}}},
      {R"({"hard_world": true})",
       {{15, "Score 0   Lives 3   Time 0   Coins 7"},
        {30, "Score 0   Lives 3   Time 1   Coins 7"},
        {45, "Score 0   Lives 3   Time 2   Coins 7"},
        {90, "Score 0   Lives 3   Time 4   Coins 7"},
        {150, "Score 0   Lives 3   Time 7   Coins 7"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings_json);
    RunHarness h(with_records(row.settings_json, R"({"coins": 7})"));
    h.key_in_frame(h.current_frame() + 150, SDLK_ESCAPE);
    h.play();
    ASSERT_EQ(h.t.drawn.size(), 152u);
    for (const auto& [frame, line] : row.frame_lines) {
      EXPECT_EQ(h.t.drawn[static_cast<std::size_t>(frame)].line, line) << "frame " << frame;
    }
    EXPECT_EQ(h.t.drawn.back().title, "Zelvane");
    EXPECT_EQ(h.t.drawn.back().footer, "Listen. Left, Up, Right.");
  }
}

}  // namespace
}  // namespace zelvane::testing
