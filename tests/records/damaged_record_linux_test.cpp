// A record file that is there but no record (a damaged byte, a cut, a bare
// NaN, a file of a million brackets, a huge file, a FIFO) is never lost: the
// start moves it aside whole, says so after the main menu's entry, and the
// saves after it never touch the kept file. Where a previous save stands,
// the start loads it in the damaged one's place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/text_table.hpp"
#include "records/json_store.hpp"
#include "records/progress.hpp"
#include "records/record_file.hpp"
#include "records/settings.hpp"
#include "bounded_child.hpp"
#include "records_fixture.hpp"
#include "torn_record.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr std::uint64_t kHugeBytes = std::uint64_t{2} << 30;  // 2 GiB, sparse

// What the test game's calendar (TEST_CALENDAR_TIME) names a kept file.
const std::string kKeptSuffix = ".unreadable-20261218-101500";

struct Damage {
  const char* what;
  // Puts the damaged record at path; false when the machine cannot make it.
  std::function<bool(const fs::path&)> make;
  bool regular = true;  // a regular file whose bytes can be compared
};

std::string rich_text() { return serialise_json(rich_progress()); }

bool write_damaged(const fs::path& path, const std::string& bytes) {
  write_bytes(path, bytes);
  return true;
}

std::vector<Damage> damages() {
  return {
      {"one bad UTF-8 byte",
       [](const fs::path& at) {
         std::string text = rich_text();
         text[text.find("coins") + 1] = '\xFF';
         return write_damaged(at, text);
       }},
      {"truncated JSON", [](const fs::path& at) { return write_damaged(at, rich_text().substr(0, 40)); }},
      {"an empty file", [](const fs::path& at) { return write_damaged(at, ""); }},
      {"a bare NaN", [](const fs::path& at) { return write_damaged(at, R"({"coins": 1000, "high_score": NaN})"); }},
      {"100,000 nested brackets",
       [](const fs::path& at) {
         return write_damaged(at, "{\"coins\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
       }},
      {"a 2 GiB sparse file",
       [](const fs::path& at) {
         const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         const bool made = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(kHugeBytes)) == 0;
         if (fd >= 0) ::close(fd);
         return made;
       },
       false},
      {"a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0644) == 0; }, false},
  };
}

// What was made at the record's path, as far as a test may look at it
// without reading a huge file or opening a FIFO.
struct Made {
  fs::file_type kind = fs::file_type::not_found;
  std::uintmax_t size = 0;   // a regular file's
  std::string bytes;         // those of a file that is read
};

Made look_at(const Damage& damage, const fs::path& path) {
  Made made;
  made.kind = fs::symlink_status(path).type();
  if (made.kind == fs::file_type::regular) made.size = fs::file_size(path);
  if (damage.regular) made.bytes = read_bytes(path).value_or("");
  return made;
}

// The kept file is what was made, untouched: the same kind and size, and the
// same bytes where they can be read.
void expect_kept_as_made(const Damage& damage, const fs::path& kept, const Made& made) {
  const Made now = look_at(damage, kept);
  EXPECT_EQ(now.kind, made.kind);
  EXPECT_EQ(now.size, made.size);
  EXPECT_EQ(now.bytes, made.bytes);
}

Lines notices_after_the_menu(TestGame& t) {
  t.take_lines();
  t.clock().at_frame(1, [] { push_key(SDLK_ESCAPE); });
  t->run();
  Lines lines = t.take_lines();
  // The intro and the menu's entry come first.
  return lines.size() > 2 ? Lines(lines.begin() + 2, lines.end()) : Lines{};
}

// Each damaged progress.json, at the start of the game: moved aside whole
// under its time, said after the main menu's entry, the defaults loaded, and
// a save after it leaves the kept file as it was.
TEST(DamagedRecord, EachIsKeptAsideSaidAndNeverSavedOver) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.what);
    Made made;
    TestGame t({.before_start = [&](const fs::path& root) {
      if (damage.make(root / "progress.json")) made = look_at(damage, root / "progress.json");
    }});
    ASSERT_NE(made.kind, fs::file_type::not_found) << "cannot make " << damage.what << " here";
    const fs::path kept = t.root() / ("progress.json" + kKeptSuffix);
    EXPECT_EQ(t->progress, DEFAULT_PROGRESS);
    EXPECT_FALSE(fs::exists(fs::symlink_status(t.root() / "progress.json")));
    expect_kept_as_made(damage, kept, made);

    EXPECT_EQ(notices_after_the_menu(t),
              (Lines{lookup_text("en", "progress_unreadable", {{"file", kept.string()}}),
                     lookup_text("en", "progress_from_defaults")}));
    ASSERT_EQ(t.speech->spoken.size(), 4u);
    EXPECT_FALSE(t.speech->spoken[2].interrupt) << "the notice cut the entry";

    EXPECT_EQ(t->save_run(100), 10);
    EXPECT_EQ(t->load_progress()["coins"], 10);
    expect_kept_as_made(damage, kept, made);
  }
}

// The size and the kind are asked of the open file before a byte is read:
// neither the 2 GiB file nor the FIFO may cost the start its memory or its
// time. The load runs in a child bounded in both.
TEST_F(BoundedChild, AHugeFileOrAFifoIsRefusedUnread) {
  for (const Damage& damage : damages()) {
    if (damage.regular) continue;
    SCOPED_TRACE(damage.what);
    TempDir dir;
    const fs::path record = dir.path() / "progress.json";
    ASSERT_TRUE(damage.make(record)) << "cannot make " << damage.what << " here";
    EXPECT_EXIT(
        {
          bound_child();
          const RecordRead read = read_record(record);
          std::_Exit(read.found == RecordFound::unreadable ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(DamagedRecord, AMissingRecordStaysSilentAndNothingIsWritten) {
  TestGame t;
  EXPECT_EQ(notices_after_the_menu(t), Lines{});
  EXPECT_EQ(folder_entries(t.root()), std::vector<std::string>{"assets"});
}

// A record just at the bound is a record; one byte more is not.
TEST(DamagedRecord, TheSizeBoundIsOneMebibyte) {
  TempDir dir;
  const fs::path record = dir.path() / "progress.json";
  std::string text = R"({"coins": 7, "pad": ")";
  const std::string end = "\"}";
  text += std::string(MAX_RECORD_BYTES - text.size() - end.size(), 'x') + end;
  write_bytes(record, text);
  EXPECT_EQ(load_record(record, DEFAULT_PROGRESS, TEST_CALENDAR_TIME).record["coins"], 7);
  write_bytes(record, text + " ");
  const RecordLoad load = load_record(record, DEFAULT_PROGRESS, TEST_CALENDAR_TIME);
  EXPECT_TRUE(load.unreadable);
  EXPECT_EQ(load.record, DEFAULT_PROGRESS);
  ASSERT_TRUE(load.kept);
  EXPECT_EQ(read_bytes(*load.kept), text + " ");
}

// A damaged settings.json is said in the language of the settings that the
// game then starts with, the defaults' English.
TEST(DamagedRecord, DamagedSettingsAreKeptAndSaid) {
  TestGame t(with_records(R"({"language": "ja", "master_volume": NaN})"));
  const fs::path kept = t.root() / ("settings.json" + kKeptSuffix);
  EXPECT_EQ(t->settings, DEFAULT_SETTINGS);
  EXPECT_EQ(read_bytes(kept), R"({"language": "ja", "master_volume": NaN})");
  EXPECT_EQ(notices_after_the_menu(t), (Lines{lookup_text("en", "settings_unreadable", {{"file", kept.string()}}),
                                              lookup_text("en", "settings_from_defaults")}));
}

// Starts a second and a fourth time on damaged records: the kept files do
// not replace one another, and only the newest KEPT_UNREADABLE stay.
TEST(DamagedRecord, OnlyTheNewestFewKeptFilesStay) {
  TempDir dir;
  const fs::path record = dir.path() / "progress.json";
  std::vector<fs::path> kept;
  for (int start = 0; start < 5; ++start) {
    write_bytes(record, "{" + std::to_string(start));
    // The second start comes within the same second as the first.
    const auto now = TEST_CALENDAR_TIME + std::chrono::hours{start == 0 ? 0 : start - 1};
    const RecordLoad load = load_record(record, DEFAULT_PROGRESS, now);
    ASSERT_TRUE(load.kept);
    kept.push_back(*load.kept);
  }
  EXPECT_EQ(kept[0].filename(), "progress.json.unreadable-20261218-101500");
  EXPECT_EQ(kept[1].filename(), "progress.json.unreadable-20261218-101500-2");
  EXPECT_EQ(folder_entries(dir.path()),
            (std::vector<std::string>{"progress.json.unreadable-20261218-111500",
                                      "progress.json.unreadable-20261218-121500",
                                      "progress.json.unreadable-20261218-131500"}));
  EXPECT_EQ(read_bytes(kept[4]), "{4");
}

// A record linked to something that cannot be read is moved aside as the
// link: what it points to stays where and as it is.
TEST(DamagedRecord, ALinkIsKeptAsideAsTheLink) {
  TempDir dir;
  const fs::path record = dir.path() / "progress.json";
  fs::create_symlink("/dev/zero", record);
  const RecordLoad load = load_record(record, DEFAULT_PROGRESS, TEST_CALENDAR_TIME);
  ASSERT_TRUE(load.kept);
  EXPECT_EQ(fs::read_symlink(*load.kept), "/dev/zero");
  EXPECT_TRUE(fs::is_character_file("/dev/zero"));
}

// A record that cannot be moved aside (here every name it could be kept
// under is taken) stays where it is, and is never saved over while the game
// runs: the player's only copy may be in it.
TEST(DamagedRecord, ARecordThatCannotBeMovedIsLeftAloneAndNotSaved) {
  TestGame t({.before_start = [](const fs::path& root) {
    write_bytes(root / "progress.json", "{\"coins\": 5");
    write_bytes(root / ("progress.json" + kKeptSuffix), "taken");
    for (int n = 2; n <= 100; ++n) {
      write_bytes(root / ("progress.json" + kKeptSuffix + "-" + std::to_string(n)), "taken");
    }
  }});
  EXPECT_EQ(t->progress, DEFAULT_PROGRESS);
  const fs::path record = t.root() / "progress.json";
  EXPECT_EQ(notices_after_the_menu(t), (Lines{lookup_text("en", "progress_left_unread", {{"file", record.string()}}),
                                              lookup_text("en", "progress_from_defaults")}));
  t->save_run(100);
  EXPECT_EQ(read_bytes(record), "{\"coins\": 5");
  EXPECT_EQ(read_bytes(t.root() / ("progress.json" + kKeptSuffix)), "taken");
}

// The previous save, kept beside the record by every save, is loaded in
// place of an empty or torn record, put back as the record, and said.
TEST(PreviousSave, AnEmptyOrTornRecordLoadsThePreviousSave) {
  const std::string torn = torn_record();
  for (const std::string& damaged : {std::string(), torn, std::string(600, '\0')}) {
    TestGame t({.before_start = [&](const fs::path& root) {
      ASSERT_TRUE(save_json(root / "progress.json", rich_progress()));
      Document bought = rich_progress();
      bought["coins"] = 970;
      ASSERT_TRUE(save_json(root / "progress.json", bought));
      ASSERT_EQ(read_bytes(root / ".progress.json.previous"), rich_text());
      write_bytes(root / "progress.json", damaged);
    }});
    EXPECT_EQ(t->progress["coins"], 1000);
    EXPECT_EQ(read_bytes(t.root() / "progress.json"), rich_text()) << "the previous save was not put back";
    const fs::path kept = t.root() / ("progress.json" + kKeptSuffix);
    EXPECT_EQ(read_bytes(kept), damaged);
    EXPECT_EQ(notices_after_the_menu(t), (Lines{lookup_text("en", "progress_unreadable", {{"file", kept.string()}}),
                                                "Your progress was restored from the previous save."}));
  }
}

}  // namespace
}  // namespace zelvane::testing
