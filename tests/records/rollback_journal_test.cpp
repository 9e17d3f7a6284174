// The journal of a record rewritten in place: a complete one puts the old
// record back at the next start, anything less is only removed.
#include <gtest/gtest.h>

#include "records/json_store.hpp"
#include "records/progress.hpp"
#include "records/rollback_journal.hpp"
#include "records_fixture.hpp"
#include "torn_record.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;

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
  expect_record_and_previous(dir.path(), "progress.json", serialise_json(rich_progress()));
}

}  // namespace
}  // namespace zelvane::testing
