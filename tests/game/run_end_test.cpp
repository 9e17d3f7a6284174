// The end of a run: game over with and without a new best score, and the
// last life lost by a miss or by a wrong answer with an Escape later in the
// same frame.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/run_state.hpp"
#include "game_fixture.hpp"

namespace zelvane::testing {
namespace {

using Texts = std::vector<std::string>;

// The best score is compared before settlement; only a score above it, and
// above 0, earns the new-record line, which does not cut off the line before.
TEST(GameOver, NewRecordOnlyAboveTheBestScore) {
  struct Row {
    const char* name;
    long long best;
    std::vector<PlannedCue> plan;
    Texts end_lines;
    long long best_after;
  };
  const std::vector<PlannedCue> one_good = {{0.0, "hazard", Reply::Correct}, {-1.0, "signal", Reply::None}};
  const std::vector<Row> rows = {
      {"new record", 14, one_good, {"Game over. Final score 15. Coins earned 1.", "New high score 15."}, 15},
      {"equal to the best", 15, one_good, {"Game over. Final score 15. Coins earned 1."}, 15},
      {"score 0", 0, {{0.5, "signal", Reply::None}}, {"Game over. Final score 0. Coins earned 1."}, 0},
      {"score 0 above a negative best", -5, {{0.5, "signal", Reply::None}},
       {"Game over. Final score 0. Coins earned 1."}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunHarness h(with_records("", nlohmann::json{{"coins", 3}, {"high_score", row.best}}.dump()));
    h.follow(row.plan);
    h.play();

    const Texts spoken = h.spoken_from();
    ASSERT_GE(spoken.size(), 2 + row.end_lines.size());
    EXPECT_EQ(spoken[spoken.size() - row.end_lines.size() - 1], "Miss. 0 lives.");
    EXPECT_EQ(Texts(spoken.end() - static_cast<std::ptrdiff_t>(row.end_lines.size()), spoken.end()), row.end_lines);
    // No key answered: the last miss and each end line queue behind the
    // line before and are heard whole.
    const auto& said = h.t.speech->spoken;
    for (std::size_t i = said.size() - row.end_lines.size() - 1; i < said.size(); ++i) {
      EXPECT_FALSE(said[i].interrupt) << said[i].text;
    }

    // The frame that finds no lives left plays "fail" and draws nothing; the
    // frame before it drew the last miss with 0 lives.
    const Texts sounds = h.sounds_from();
    EXPECT_EQ(Texts(sounds.end() - 2, sounds.end()), (Texts{"fail@0", "fail@0"}));
    const int last_frame = h.sound_frames.back();
    EXPECT_EQ(h.sound_frames[h.sound_frames.size() - 2], last_frame - 1);
    EXPECT_EQ(h.t.drawn.size(), static_cast<std::size_t>(last_frame - h.first_frame));
    EXPECT_NE(h.t.drawn.back().line.find("Lives 0"), std::string::npos);
    EXPECT_NE(h.t.drawn.back().line.find("Coins 3"), std::string::npos);
    // The end comes one frame after the last miss: the wait runs on until
    // the last keys are held, past the plain 0.4 s.
    ASSERT_EQ(h.t.clock().sleeps.size(), 1u);
    EXPECT_NEAR(h.t.clock().sleeps[0], LAST_KEYS_HELD - ScriptedClock::kFrame, 1e-9);

    const nlohmann::json file = progress_file(h.t);
    EXPECT_EQ(file["high_score"], row.best_after);
    EXPECT_EQ(file["coins"], 4);
    EXPECT_EQ(file["total_runs"], 1);
  }
}

// A miss leaves the frame to draw 0 lives; a wrong answer comes after the
// drawing. Either way the frame's later events are still handled, so an
// Escape among them settles through the Escape path; without one, the next
// frame ends the run before anything else, even when the next cue is due
// (the frame after the last answer comes a second late).
TEST(GameOver, LastLifeByMissOrWrongAnswerWithEscapeInTheSameFrame) {
  struct Row {
    const char* name;
    Reply last_reply;
    bool escape;
    Texts end_lines;
    const char* last_lives_drawn;
    std::vector<double> sleeps;
  };
  const std::vector<Row> rows = {
      {"miss, then Escape", Reply::None, true, {"Miss. 0 lives.", "Paused. Returning to menu."}, "Lives 0", {}},
      {"wrong, then Escape", Reply::Wrong, true, {"Wrong. 0 lives.", "Paused. Returning to menu."}, "Lives 1", {}},
      {"wrong alone", Reply::Wrong, false,
       {"Wrong. 0 lives.", "Game over. Final score 0. Coins earned 1."}, "Lives 1", {0.4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunHarness h;
    h.follow({{-1.0, "signal", Reply::None}, {1.0, "hazard", Reply::None}, {-0.5, "signal", row.last_reply}});
    int misses = 0;
    bool escaped = false;
    h.after_sound = [&](const PlayedSound& sound, std::size_t cues_heard) {
      if (sound_id(sound.name, sound.pan) == "fail@-0.5") h.stall_after_frame(h.current_frame(), 1.0);
      if (!row.escape || escaped) return;
      if (row.last_reply == Reply::None && sound_id(sound.name, sound.pan) == "fail@0" && ++misses == 3) {
        push_key(SDLK_ESCAPE);  // taken with the events of the frame of the miss
        escaped = true;
      }
      if (row.last_reply == Reply::Wrong && cues_heard == 3) {
        h.key_in_frame(h.current_frame(), SDLK_ESCAPE);  // after the wrong key, in the same batch
        escaped = true;
      }
    };
    h.play();
    const Texts spoken = h.spoken_from();
    EXPECT_EQ(Texts(spoken.end() - 2, spoken.end()), row.end_lines);
    const Texts sounds = h.sounds_from();
    const Texts last_sounds = row.escape ? Texts{sounds.back()} : Texts(sounds.end() - 2, sounds.end());
    EXPECT_EQ(last_sounds, row.escape ? Texts{row.last_reply == Reply::None ? "fail@0" : "fail@-0.5"}
                                      : (Texts{"fail@-0.5", "fail@0"}));
    EXPECT_NE(h.t.drawn.back().line.find(row.last_lives_drawn), std::string::npos) << h.t.drawn.back().line;
    EXPECT_EQ(h.t.clock().sleeps, row.sleeps);
    const nlohmann::json file = progress_file(h.t);
    EXPECT_EQ(file["coins"], 1);
    EXPECT_EQ(file["total_runs"], 1);
  }
}


// A run whose settlement cannot be saved (something other than a file stands
// where progress.json goes) still ends as it would, and then says so: the
// "fail" sound and the line, queued behind the end-of-run lines and before
// the wait.
TEST(GameOver, AnEndThatCannotBeSavedIsHeardAfterTheEndOfRunLines) {
  RunHarness h(with_records("", R"({"coins": 3, "high_score": 14})"));
  std::filesystem::remove(h.t.root() / "progress.json");
  std::filesystem::create_directory(h.t.root() / "progress.json");
  h.follow({{0.0, "hazard", Reply::Correct}, {-1.0, "signal", Reply::None}});
  h.play();
  const Texts spoken = h.spoken_from();
  ASSERT_GE(spoken.size(), 3u);
  EXPECT_EQ(Texts(spoken.end() - 3, spoken.end()),
            (Texts{"Game over. Final score 15. Coins earned 1.", "New high score 15.",
                   "Could not save. The change holds until the game ends."}));
  EXPECT_FALSE(h.t.speech->spoken.back().interrupt);
  const Texts sounds = h.sounds_from();
  EXPECT_EQ(Texts(sounds.end() - 3, sounds.end()), (Texts{"fail@0", "fail@0", "fail@0"}));
  ASSERT_EQ(h.t.clock().sleeps.size(), 1u);
  EXPECT_NEAR(h.t.clock().sleeps[0], LAST_KEYS_HELD - ScriptedClock::kFrame, 1e-9);
  EXPECT_EQ(h.t->progress["coins"], 4);  // kept for the next save
}

// A player answering the last cue as fast as they can presses keys while
// the run ends. Those pressed from the frame that ends the run until 0.5 s
// after the last life was lost belong to the run: the main menu neither
// moves for them nor cuts the end-of-run lines; a key after that is the
// menu's and cuts as usual. Down then shows where the menu's cursor was.
TEST(GameOver, KeysPressedAsTheRunEndsNeverReachTheMainMenu) {
  struct Row {
    const char* name;
    double after_last_life;  // seconds; < 0: in the frame of the last miss
    SDL_Keycode key;
    std::vector<std::pair<std::string, bool>> tail;  // text, cuts
  };
  const std::pair<std::string, bool> miss{"Miss. 0 lives.", false};
  const std::pair<std::string, bool> game_over{"Game over. Final score 0. Coins earned 1.", false};
  const std::pair<std::string, bool> entry{"Main Menu. Start Game.", false};
  const std::vector<Row> rows = {
      {"Up in the frame of the last miss", -1.0, SDLK_UP, {miss, game_over, entry, {"Shop", true}}},
      {"Up 0.1 s after", 0.1, SDLK_UP, {miss, game_over, entry, {"Shop", true}}},
      {"Enter 0.45 s after", 0.45, SDLK_RETURN, {miss, game_over, entry, {"Shop", true}}},
      {"Up 0.6 s after", 0.6, SDLK_UP, {miss, game_over, entry, {"Quit", true}, {"Start Game", true}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunHarness h;
    h.follow({{0.5, "signal", Reply::None}});
    int misses = 0;
    h.after_sound = [&](const PlayedSound& sound, std::size_t) {
      if (sound_id(sound.name, sound.pan) != "fail@0" || ++misses != 3) return;
      const double lost = h.t.clock().time;
      const SDL_Keycode key = row.key;
      if (row.after_last_life < 0) {
        h.key_in_frame(h.current_frame(), key);
      } else {
        h.t.clock().at_time(lost + row.after_last_life, [key] { push_key(key); });
      }
      // Long after, in the main menu: Down, then Escape to quit.
      h.t.clock().at_time(lost + 2.0, [] { push_key(SDLK_DOWN); });
      h.t.clock().at_time(lost + 2.1, [] { push_key(SDLK_ESCAPE); });
    };
    h.t.clock().at_frame(1, [] { push_key(SDLK_RETURN); });
    h.t->run();
    const auto& said = h.t.speech->spoken;
    ASSERT_GE(said.size(), row.tail.size());
    std::vector<std::pair<std::string, bool>> tail;
    for (std::size_t i = said.size() - row.tail.size(); i < said.size(); ++i) {
      tail.emplace_back(said[i].text, said[i].interrupt);
    }
    EXPECT_EQ(tail, row.tail);
    EXPECT_EQ(h.t->progress["total_runs"], 1);  // Enter never started a second run
    EXPECT_FALSE(h.t.clock().hit_limit);
  }
}

}  // namespace
}  // namespace zelvane::testing
