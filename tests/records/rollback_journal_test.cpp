// The journal of a record rewritten in place: a complete one puts the old
// record back at the next start, anything less is only removed.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "records/json_store.hpp"
#include "records/progress.hpp"
#include "records_fixture.hpp"
#include "records/rollback_journal.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;

Document rich_progress() {
  Document record = DEFAULT_PROGRESS;
  record["coins"] = 1000;
  return record;
}

// What a kill between the overwrite and the truncate of a shorter record
// used to leave: the new bytes, then the tail of the old ones.
std::string torn_record() {
  Document bought = rich_progress();
  bought["coins"] = 970;
  bought["consumables"]["extra_life"] = 1;
  const std::string old_text = serialise_json(rich_progress());
  std::string torn = serialise_json(bought);
  return torn + old_text.substr(torn.size());
}

TEST(RollbackJournal, ACompleteJournalPutsTheOldRecordBackAtTheNextStart) {
  TempDir dir;
  const fs::path record = dir.path() / "progress.json";
  const std::string old_text = serialise_json(rich_progress());
  write_bytes(record, torn_record());
  write_bytes(journal_path(record), journal_text(old_text));
  EXPECT_EQ(load_json(record, DEFAULT_PROGRESS), rich_progress());
  EXPECT_EQ(read_bytes(record), old_text);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"progress.json"});
}

TEST(RollbackJournal, AnIncompleteJournalIsRemovedAndTheRecordLeftAlone) {
  const std::string old_text = serialise_json(rich_progress());
  const std::string whole = journal_text(old_text);
  std::string wrong_sum = whole;
  wrong_sum.back() ^= 1;
  std::string wrong_length = whole;
  wrong_length[16] ^= 1;  // the lowest byte of the length, after the mark
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"header cut short", whole.substr(0, 20)},
      {"record cut short", whole.substr(0, whole.size() - 1)},
      {"a byte too many", whole + "}"},
      {"checksum does not match", wrong_sum},
      {"length does not match", wrong_length},
      {"no mark", "X" + whole.substr(1)},
  };
  for (const auto& [name, journal] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(journal_record(journal), std::nullopt);
    TempDir dir;
    const fs::path record = dir.path() / "progress.json";
    const std::string current = serialise_json(DEFAULT_PROGRESS);
    write_bytes(record, current);
    write_bytes(journal_path(record), journal);
    EXPECT_EQ(load_json(record, DEFAULT_PROGRESS), DEFAULT_PROGRESS);
    EXPECT_EQ(read_bytes(record), current);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"progress.json"});
  }
  EXPECT_EQ(journal_record(whole), old_text);
}

// A journal left by a rewrite that could not be undone at once is settled
// before the next save writes anything, so that it is never taken for the
// journal of a later save.
TEST(RollbackJournal, ASaveSettlesAJournalLeftBeforeItWrites) {
  TempDir dir;
  const fs::path record = dir.path() / "progress.json";
  write_bytes(record, torn_record());
  write_bytes(journal_path(record), journal_text(serialise_json(rich_progress())));
  ASSERT_TRUE(save_json(record, DEFAULT_PROGRESS));
  EXPECT_EQ(read_bytes(record), serialise_json(DEFAULT_PROGRESS));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"progress.json"});
}

// When even the next start cannot write the old record back (here: the
// record is bound read-only over itself), the record is read from the
// journal, which stays for a later start.
TEST(RollbackJournal, ARecordThatCannotBePutBackIsReadFromItsJournal) {
  if (::geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root here";
  TempDir dir;
  const fs::path record = dir.path() / "progress.json";
  write_bytes(record, torn_record());
  write_bytes(journal_path(record), journal_text(serialise_json(rich_progress())));
  TempDir scratch;
  const int status = run_child(scratch.path() / "errors.txt", 77, [&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(record.c_str(), record.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, record.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return 77;
    }
    return load_json(record, DEFAULT_PROGRESS) == rich_progress() ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine lets no process make a private mount namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_bytes(record), torn_record());
  EXPECT_TRUE(fs::exists(journal_path(record)));
}

}  // namespace
}  // namespace zelvane::testing
