// The records as the game's start-up meets them.
#include <gtest/gtest.h>

#include "app/text_table.hpp"
#include "records/progress.hpp"
#include "records_fixture.hpp"
#include "records/settings.hpp"

namespace zelvane::testing {
namespace {

TEST(StartupRecords, NothingIsWrittenAtStartUp) {
  {
    // No record files exist here, so the game runs on the defaults; the root holding just assets
    // afterwards shows that starting created neither file.
    TestGame t;
    EXPECT_EQ(t->settings, DEFAULT_SETTINGS);
    EXPECT_EQ(t->progress, DEFAULT_PROGRESS);
    EXPECT_EQ(folder_entries(t.root()), std::vector<std::string>{"assets"});
  }
  // Values that the load checks and the migration change reach the files
  // only with the next save.
  const std::string settings = R"({"speech_rate": 1, "music_track": true, "difficulty": "x", "extra": {}})";
  // Owned true in this form becomes one charge in memory: charges gives 1 and owned gives false.
  const std::string progress = R"({"owned": {"extra_life": true}})";
  TestGame t(with_records(settings, progress));
  EXPECT_EQ(t->settings["speech_rate"].dump(), "1.0");
  EXPECT_EQ(t->settings["difficulty"], "Normal");
  EXPECT_EQ(t->charges("extra_life"), 1);
  EXPECT_FALSE(t->owned("extra_life"));
  // The exact text is compared, so even a rewrite of 1 as 1.0 would show.
  EXPECT_EQ(t.read_file("settings.json"), settings);
  EXPECT_EQ(t.read_file("progress.json"), progress);
}

TEST(StartupRecords, TrackTrueSelectsTheSecondEntry) {
  // true counts as index 1, and indexes start at 0, hence the second entry.
  TestGame t(with_records(R"({"music_track": true})"));
  EXPECT_EQ(t->selected_music_key(), MUSIC_CHOICES[1].first);
  EXPECT_EQ(t->selected_music_name(), MUSIC_CHOICES[1].second);
}

TEST(StartupRecords, LanguageFromTheFileShowsInTheMainMenuAtOnce) {
  TestGame t(with_records(R"({"language": "ja"})"));
  EXPECT_EQ(t->settings["language"], "ja");
  // Scheduled before run(), which does not return while the menu is open.
  t.clock().at_frame(1, [] { push_key(SDLK_ESCAPE); });
  t->run();
  ASSERT_FALSE(t.lines().empty());
  EXPECT_EQ(t.lines().back(), lookup_text("ja", "main_menu") + ". " + lookup_text("ja", "start_game") + ".");
  EXPECT_EQ(t->tr("no_such_key"), "no_such_key");
}

TEST(StartupRecords, AFailedSaveKeepsTheChangeAndTheGameGoesOn) {
  TestGame t(with_records("", R"({"consumables": {"extra_life": 2}})"));
  // A folder in the file's place makes each later save fail; it is put there after the start has
  // already read the two charges.
  std::filesystem::remove(t.root() / "progress.json");
  std::filesystem::create_directory(t.root() / "progress.json");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(t->consume("extra_life"));
  EXPECT_EQ(t->save_run(40), 4);
  const std::string error_text = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(t->charges("extra_life"), 1);
  EXPECT_EQ(t->progress["coins"], 4);
  // One line for each failed save: one from consume, one from save_run.
  EXPECT_EQ(std::count(error_text.begin(), error_text.end(), '\n'), 2) << error_text;
  EXPECT_TRUE(t.lines().empty()) << "a failed save wrote on standard output";
}

}  // namespace
}  // namespace zelvane::testing
