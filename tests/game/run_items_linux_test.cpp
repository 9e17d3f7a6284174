// The shop's items at play and the records a run writes: charges used at the
// start, the shield, settlement on Escape, nothing on a window close, and at
// most four writes of the Progress file per run.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "game_fixture.hpp"

namespace zelvane::testing {
namespace {

using Texts = std::vector<std::string>;

long long file_charges(TestGame& t, const char* item) {
  const nlohmann::json file = progress_file(t);
  return file.is_null() ? -1 : file["consumables"][item].get<long long>();
}

// Only the first wrong answer to a hazard is forgiven: not a missed hazard,
// not a wrong answer to a signal, not a second wrong hazard answer. The one
// charge is written before the answer is heard; the other stays.
TEST(Items, ShieldForgivesTheFirstWrongHazardAnswerOnly) {
  RunHarness h(with_records("", R"({"consumables": {"hazard_shield": 2}})"));
  h.follow({{-1.0, "hazard", Reply::None},
            {0.5, "signal", Reply::Wrong},
            {0.0, "hazard", Reply::Wrong},
            {1.0, "hazard", Reply::Wrong}});
  std::vector<std::pair<std::string, long long>> results;  // result sound, shield charges on file then
  h.after_sound = [&](const PlayedSound& sound, std::size_t) {
    if (sound.name == "success" || sound.name == "fail") {
      results.emplace_back(sound_id(sound.name, sound.pan), file_charges(h.t, "hazard_shield"));
    }
  };
  h.play();
  EXPECT_EQ(h.spoken_from(), (Texts{"Game start. Listen.", "Miss. 2 lives.", "Wrong. 1 lives.",
                                    "Shield blocked it. 1 lives.", "Wrong. 0 lives.",
                                    "Game over. Final score 0. Coins earned 1."}));
  const std::vector<std::pair<std::string, long long>> expected = {
      {"fail@0", 2}, {"fail@0.5", 2}, {"success@0", 1}, {"fail@1", 1}, {"fail@0", 1}};
  EXPECT_EQ(results, expected);
  EXPECT_EQ(h.t->charges("hazard_shield"), 1);
}

// An extra-life charge gives a fourth life, a slow-cues charge makes cues
// live 1.18 times as long; each is used and written before the first frame,
// and a run without charges writes nothing at its start.
TEST(Items, ExtraLifeAndSlowCuesAreUsedAtTheStart) {
  struct Row {
    std::string progress_json;
    const char* miss_line;
    double life_factor;
    long long extra_life_on_file;  // -1: no file yet
    long long slow_cues_on_file;
  };
  const std::vector<Row> rows = {
      {"", "Miss. 2 lives.", 1.0, -1, -1},
      {R"({"consumables": {"extra_life": 1}})", "Miss. 3 lives.", 1.0, 0, 0},
      {R"({"consumables": {"slow_cues": 2}})", "Miss. 2 lives.", 1.18, 0, 1},
      {R"({"consumables": {"extra_life": 3, "slow_cues": 1}})", "Miss. 3 lives.", 1.18, 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.progress_json);
    RunHarness h(with_records("", row.progress_json));
    h.place_next_cue(0.0, "signal");
    long long extra_at_start = -2;
    long long slow_at_start = -2;
    h.t.clock().at_frame(h.current_frame(), [&] {
      const nlohmann::json file = progress_file(h.t);
      extra_at_start = file.is_null() ? -1 : file["consumables"].value("extra_life", 0LL);
      slow_at_start = file.is_null() ? -1 : file["consumables"].value("slow_cues", 0LL);
    });
    const double born = h.time_of(h.first_frame_at(h.t.clock().time + 1.0));
    const int missed = h.first_frame_at(born + 1.75 * row.life_factor * (1.0 - 1.0 / 180));
    h.key_in_frame(missed, SDLK_ESCAPE);
    h.play();
    EXPECT_EQ(extra_at_start, row.extra_life_on_file);
    EXPECT_EQ(slow_at_start, row.slow_cues_on_file);
    EXPECT_EQ(h.spoken_from(), (Texts{"Game start. Listen.", row.miss_line, "Paused. Returning to menu."}));
    EXPECT_EQ(h.sound_frames.back(), missed);
  }
}

// Escape settles at once, saying only that the run is paused; a window close
// settles nothing. Charges used at the start stay used either way.
TEST(Items, LeavingAtOnceKeepsTheChargesUsed) {
  struct Row {
    bool close;
    bool boost;
    Texts spoken;
    long long coins;
    long long runs;
  };
  const std::vector<Row> rows = {
      {false, false, {"Game start. Listen.", "Paused. Returning to menu."}, 6, 1},
      {false, true, {"Game start. Listen.", "Paused. Returning to menu."}, 7, 1},
      {true, false, {"Game start. Listen."}, 5, 0},
      {true, true, {"Game start. Listen."}, 5, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << (row.close ? "close" : "Escape") << (row.boost ? ", boosted" : ""));
    nlohmann::json start = {{"coins", 5},
                            {"high_score", 40},
                            {"owned", {{"score_boost", row.boost}}},
                            {"consumables", {{"extra_life", 1}, {"slow_cues", 1}, {"hazard_shield", 1}}}};
    RunHarness h(with_records("", start.dump()));
    if (row.close) {
      push_close();
    } else {
      push_key(SDLK_ESCAPE);
    }
    h.play();
    EXPECT_EQ(h.spoken_from(), row.spoken);
    EXPECT_EQ(h.sounds_from(), (Texts{"start@0"}));
    EXPECT_EQ(h.t.music_requests.back(), h.t->selected_music_key());
    EXPECT_EQ(h.t.drawn.size(), 1u);
    EXPECT_EQ(h.t->running, !row.close);
    const nlohmann::json file = progress_file(h.t);
    EXPECT_EQ(file["coins"], row.coins);
    EXPECT_EQ(file["total_runs"], row.runs);
    EXPECT_EQ(file["high_score"], 40);
    EXPECT_EQ(file["consumables"], (nlohmann::json{{"extra_life", 0}, {"slow_cues", 0}, {"hazard_shield", 1}}));
    EXPECT_TRUE(h.t.clock().sleeps.empty());
  }
}

// Counts the completed writes of progress.json in a folder, whether a file
// is written in place or moved over the old one. Opens are watched too:
// inotify merges identical events that follow each other unread, and an open
// between two writes keeps them apart.
class WriteCounter {
 public:
  explicit WriteCounter(const std::filesystem::path& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
    inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~WriteCounter() { close(fd_); }
  WriteCounter(const WriteCounter&) = delete;
  WriteCounter& operator=(const WriteCounter&) = delete;

  int progress_writes() {
    alignas(inotify_event) char buffer[16384];
    int count = 0;
    for (ssize_t size; (size = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        const bool written = (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0;
        if (written && event->len > 0 && std::string(event->name) == "progress.json") ++count;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count;
  }

 private:
  int fd_;
};

// Progress is written when a charge is used at the start, when the shield
// forgives and at settlement: never more than four times in a run.
TEST(Items, ARunWritesProgressAtMostFourTimes) {
  struct Row {
    const char* name;
    std::string progress_json;
    std::vector<PlannedCue> plan;
    bool escape_at_once;
    int writes;
  };
  const std::string all_items =
      R"({"consumables": {"extra_life": 1, "slow_cues": 1, "hazard_shield": 1}, "owned": {"score_boost": true}})";
  const std::vector<Row> rows = {
      {"no charges, left at once", "", {}, true, 1},
      {"every item, a good answer, a forgiven one, four misses", all_items,
       {{0.5, "signal", Reply::Correct}, {0.0, "hazard", Reply::Wrong}}, false, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunHarness h(with_records("", row.progress_json));
    WriteCounter counter(h.t.root());
    h.follow(row.plan);
    if (row.escape_at_once) push_key(SDLK_ESCAPE);
    h.play();
    EXPECT_EQ(counter.progress_writes(), row.writes);
    EXPECT_EQ(progress_file(h.t)["total_runs"], 1);
  }
}

}  // namespace
}  // namespace zelvane::testing
