// Records that are no file: a device that never ends and a FIFO put in the
// record's place, or at the names a save writes beside it, each read or
// saved in a forked child bounded in memory and time.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "records/json_store.hpp"
#include "records/record_file.hpp"
#include "records/rollback_journal.hpp"
#include "support/whole_file.hpp"
#include "bounded_child.hpp"
#include "records_fixture.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;

// A record linked to a device that never ends reads as missing, at once. A
// reader that took it for a file would fill memory until the game died, so
// the load runs in a child bounded in memory and time.
TEST_F(BoundedChild, ARecordLinkedToAnEndlessDeviceReadsAsMissing) {
  TempDir dir;
  const fs::path record = dir.path() / "settings.json";
  fs::create_symlink("/dev/zero", record);
  const Document defaults = {{"coins", 0}};
  EXPECT_EXIT(
      {
        bound_child();
        std::_Exit(load_json(record, defaults) == defaults ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// The path can be replaced between the look that finds a regular file and
// the open: what stands there at the open is a FIFO with no writer. The
// open must not wait for a writer, and what it opened is no record.
TEST_F(BoundedChild, AFifoSwappedInAfterTheLookIsNeitherWaitedForNorRead) {
  TempDir dir;
  const fs::path record = dir.path() / "progress.json";
  ASSERT_EQ(::mkfifo(record.c_str(), 0644), 0) << "cannot make a FIFO here";
  EXPECT_EXIT(
      {
        bound_child();
        std::_Exit(read_record_after_look(record) ? 2 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// What stands at the name of a save's temporary file or of the record's
// journal is no file of the save's own. A FIFO there would hold an open that
// waits for its other end forever, and a device linked there would swallow
// the bytes and then take the record's place. The save goes around it or
// fails, at once, and leaves the record regular and old or new, never lost.
// Each case runs in a child that the alarm of bound_child ends should the
// save hang.
struct InTheWay {
  const char* what;
  bool (*make)(const fs::path& at);
};

struct NameOfTheSave {
  const char* where;
  // The paths a save of the record would open next; called in the child,
  // where the temporary names are counted.
  std::vector<fs::path> (*paths)(const fs::path& record);
};

// The reason the case failed, "" when it did not.
std::string save_past(const InTheWay& thing, const NameOfTheSave& name) {
  TempDir dir;
  const fs::path record = dir.path() / "progress.json";
  const Document old_record = {{"coins", 1}};
  const Document new_record = {{"coins", 2}};
  if (!save_json(record, old_record)) return "the old record could not be saved";
  const auto in_the_way = name.paths(record);
  for (const auto& path : in_the_way) {
    if (!thing.make(path)) return "cannot make " + std::string(thing.what) + " here";
  }
  // A save that followed the link would write and chmod the machine's own
  // /dev/null (as root, for every user): it is put back and the case fails.
  const auto null_before = fs::status("/dev/null").permissions();
  ::testing::internal::CaptureStderr();
  const bool saved = save_json(record, new_record);
  const Document loaded = load_json(record, {{"coins", 0}});
  ::testing::internal::GetCapturedStderr();
  if (fs::status("/dev/null").permissions() != null_before) {
    fs::permissions("/dev/null", null_before);
    return "the save changed /dev/null through the link";
  }
  if (fs::symlink_status(record).type() != fs::file_type::regular) return "the record is no regular file now";
  if (loaded != (saved ? new_record : old_record)) return "the record holds " + loaded.dump();
  for (const auto& path : in_the_way) {
    if (fs::symlink_status(path).type() == fs::file_type::regular) return path.string() + " was taken for a file";
  }
  return "";
}

TEST_F(BoundedChild, AFifoOrADeviceAtTheTemporaryOrJournalNameNeverHoldsASave) {
  const InTheWay things[] = {
      {"a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0644) == 0; }},
      {"a link to /dev/null", [](const fs::path& at) {
         std::error_code ec;
         fs::create_symlink("/dev/null", at, ec);
         return !ec;
       }},
  };
  const NameOfTheSave names[] = {
      // The writer skips a name that is taken: the next few are all taken.
      // Asking for a name uses it up, so the ones after it are counted on
      // from its number (".<pid>-<n>.part").
      {"the temporary names", [](const fs::path& record) {
         const std::string asked = temporary_path_beside(record).filename().string();
         const std::size_t dash = asked.rfind('-');
         const std::size_t dot = asked.find('.', dash);
         const unsigned long number = std::stoul(asked.substr(dash + 1, dot - dash - 1));
         std::vector<fs::path> next;
         for (unsigned long n = number + 1; n <= number + 3; ++n) {
           next.push_back(record.parent_path() / (asked.substr(0, dash + 1) + std::to_string(n) + asked.substr(dot)));
         }
         return next;
       }},
      {"the journal", [](const fs::path& record) { return std::vector<fs::path>{journal_path(record)}; }},
  };
  for (const auto& thing : things) {
    for (const auto& name : names) {
      SCOPED_TRACE(std::string(thing.what) + " at " + name.where);
      EXPECT_EXIT(
          {
            bound_child();
            const std::string failure = save_past(thing, name);
            std::fputs(failure.c_str(), stderr);
            std::_Exit(failure.empty() ? 0 : 2);
          },
          ::testing::ExitedWithCode(0), "");
    }
  }
}

// A number beyond the range of double costs nothing but its own precision:
// it reads as the nearest finite double, and every other key stays.

}  // namespace
}  // namespace zelvane::testing
