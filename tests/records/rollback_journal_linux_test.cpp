// The journal where the record cannot be written back: a read-only bind
// mount in a private mount namespace, made in a forked child.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "forked_child.hpp"
#include "records/json_store.hpp"
#include "records/rollback_journal.hpp"
#include "records_fixture.hpp"
#include "torn_record.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;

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
