// Saving the records on Windows: the replace through MoveFileExW, the
// in-place rewrite under the rollback journal when another program holds the
// record, and what a player's folder may hold instead of a record.
#include <windows.h>

#include <gtest/gtest.h>

#include "records/json_store.hpp"
#include "records/record_file.hpp"
#include "records/rollback_journal.hpp"
#include "records_fixture.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;

const Document kOld = {{"coins", 1}};
const Document kNew = {{"coins", 2}};

// A folder named in scripts beyond the system's code page, as a player's
// program folder may be.
fs::path program_folder(const TempDir& dir) {
  const fs::path folder = dir.path() / fs::path(u8"Зелвейн ゼルヴェイン Խաղ");
  fs::create_directories(folder);
  return folder;
}

// Another program (a backup, a scanner) holding the file open, reading and
// writing beside it but not letting it be deleted or replaced.
class HeldOpen {
 public:
  explicit HeldOpen(const fs::path& file)
      : handle_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() {
    if (held()) CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(WindowsSave, ReplacesTheRecordInAFolderOfAnyScriptLeavingNothingElse) {
  TempDir dir;
  const fs::path folder = program_folder(dir);
  const fs::path record = folder / "progress.json";
  ASSERT_TRUE(save_json(record, kOld));
  ASSERT_TRUE(save_json(record, kNew));
  EXPECT_EQ(read_bytes(record), serialise_json(kNew));
  EXPECT_EQ(load_json(record, {}), kNew);
  expect_record_and_previous(folder, "progress.json", serialise_json(kOld));
}

TEST(WindowsSave, ReadOnlyRecordIsLeftAsItIs) {
  TempDir dir;
  const fs::path folder = program_folder(dir);
  const fs::path record = folder / "settings.json";
  ASSERT_TRUE(save_json(record, kOld));
  ASSERT_TRUE(SetFileAttributesW(record.c_str(), FILE_ATTRIBUTE_READONLY));
  StderrCapture errors;
  EXPECT_FALSE(save_json(record, kNew));
  EXPECT_NE(errors.text().find("Could not save"), std::string::npos) << errors.text();
  EXPECT_EQ(read_bytes(record), serialise_json(kOld));
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"settings.json"});
  SetFileAttributesW(record.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The record cannot be replaced while it is held, but it can be rewritten:
// in place, under the journal, which is gone once the save is done.
TEST(WindowsSave, RecordHeldOpenByAnotherProgramIsRewrittenInPlace) {
  TempDir dir;
  const fs::path folder = program_folder(dir);
  const fs::path record = folder / "progress.json";
  ASSERT_TRUE(save_json(record, kOld));
  bool saved = false;
  {
    const HeldOpen holder(record);
    ASSERT_TRUE(holder.held());
    saved = save_json(record, kNew);
  }
  EXPECT_TRUE(saved);
  EXPECT_EQ(read_bytes(record), serialise_json(kNew));
  expect_record_and_previous(folder, "progress.json", serialise_json(kOld));
}

// A rewrite in place cut short (the journal complete, the record torn) is
// undone at the next start in a folder of any script, while another program
// still holds the record.
TEST(WindowsSave, ACutRewriteOfAHeldRecordIsUndoneAtTheNextStart) {
  TempDir dir;
  const fs::path folder = program_folder(dir);
  const fs::path record = folder / "progress.json";
  const std::string old_text = serialise_json(kOld);
  write_bytes(record, "{\"coins\": 2");
  write_bytes(journal_path(record), journal_text(old_text));
  Document loaded;
  {
    const HeldOpen holder(record);
    ASSERT_TRUE(holder.held());
    loaded = load_json(record, {});
  }
  EXPECT_EQ(loaded, kOld);
  EXPECT_EQ(read_bytes(record), old_text);
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"progress.json"});
}

TEST(WindowsSave, FolderAtTheRecordsPlaceIsNeverWrittenOver) {
  TempDir dir;
  const fs::path record = program_folder(dir) / "progress.json";
  fs::create_directory(record);
  StderrCapture errors;
  EXPECT_FALSE(save_json(record, kNew));
  EXPECT_NE(errors.text().find("not a regular file"), std::string::npos) << errors.text();
  EXPECT_TRUE(fs::is_directory(record));
  EXPECT_EQ(load_json(record, kOld), kOld);
}

// A device name is no record: it reads as missing and is never written.
TEST(WindowsSave, DeviceAtTheRecordsPlaceReadsAsMissing) {
  EXPECT_EQ(load_json("\\\\.\\NUL", kOld), kOld);
  EXPECT_EQ(read_record_after_look("\\\\.\\NUL"), std::nullopt);
}

}  // namespace
}  // namespace zelvane::testing
