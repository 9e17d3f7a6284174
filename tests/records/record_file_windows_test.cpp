/*
 * Drives save_json and load_json against a real Windows file system and checks the bytes on disk,
 * the value read back and the names left in the folder. Each test makes a temporary folder of its
 * own, puts a record or an obstacle at the record's path and then saves kNew over it. Depending on
 * what stands in the way, the save must replace the record, rewrite it in place, or fail with a
 * message on stderr.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "records/json_store.hpp"
#include "support/headless.hpp"
#include "support/test_files.hpp"
#include "support/test_game.hpp"

namespace zelvane::testing {
namespace {

const Document kOld = {{"coins", 1}};
const Document kNew = {{"coins", 2}};

// A folder named in scripts beyond the system's code page, as a player's
// program folder may be.
std::filesystem::path program_folder(const TempDir& dir) {
  const std::filesystem::path folder = dir.path() / std::filesystem::path(u8"Зелвейн ゼルヴェイン Խաղ");
  std::filesystem::create_directories(folder);
  return folder;
}

std::vector<std::string> temporary_files(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& name : folder_entries(folder)) {
    if (name.ends_with(".tmp")) found.push_back(name);
  }
  return found;
}

TEST(WindowsRecordFile, ReplacesTheRecordInAFolderOfAnyScriptLeavingNoTemporaryFile) {
  TempDir dir;
  const auto folder = program_folder(dir);
  const auto record = folder / "progress.json";
  ASSERT_TRUE(save_json(record, kOld));
  // The first save creates the file; only this one has an existing record to replace.
  ASSERT_TRUE(save_json(record, kNew));
  EXPECT_EQ(read_bytes(record), serialise_json(kNew));
  // The fallback is empty, so a load that failed and fell back could not equal kNew.
  EXPECT_EQ(load_json(record, {}), kNew);
  EXPECT_EQ(temporary_files(folder), std::vector<std::string>{});
}

TEST(WindowsRecordFile, ReadOnlyRecordIsLeftAsItIs) {
  TempDir dir;
  const auto record = program_folder(dir) / "settings.json";
  ASSERT_TRUE(save_json(record, kOld));
  ASSERT_TRUE(SetFileAttributesW(record.c_str(), FILE_ATTRIBUTE_READONLY));
  StderrCapture errors;
  EXPECT_FALSE(save_json(record, kNew));
  EXPECT_NE(errors.text().find("Could not save"), std::string::npos) << errors.text();
  EXPECT_EQ(read_bytes(record), serialise_json(kOld));
  // Windows refuses to delete a read-only file, so the attribute comes off before dir goes out of
  // scope.
  SetFileAttributesW(record.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program (a backup, a scanner) holding the record open without
// letting it be deleted keeps it from being replaced; the record is then
// rewritten in place.
TEST(WindowsRecordFile, RecordHeldOpenByAnotherProgramIsRewrittenInPlace) {
  TempDir dir;
  const auto folder = program_folder(dir);
  const auto record = folder / "progress.json";
  ASSERT_TRUE(save_json(record, kOld));
  // FILE_SHARE_DELETE is left out, so a rename over the record fails while this handle is open;
  // FILE_SHARE_WRITE still lets the save open it for writing.
  const HANDLE held = CreateFileW(record.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const bool saved = save_json(record, kNew);
  CloseHandle(held);
  EXPECT_TRUE(saved);
  EXPECT_EQ(read_bytes(record), serialise_json(kNew));
  EXPECT_EQ(temporary_files(folder), std::vector<std::string>{});
}

TEST(WindowsRecordFile, FolderAtTheRecordsPlaceIsNeverWrittenOver) {
  TempDir dir;
  const auto record = program_folder(dir) / "progress.json";
  std::filesystem::create_directory(record);
  StderrCapture errors;
  EXPECT_FALSE(save_json(record, kNew));
  EXPECT_NE(errors.text().find("not a regular file"), std::string::npos) << errors.text();
  EXPECT_TRUE(std::filesystem::is_directory(record));
  // A folder cannot be read as a record, so the load gives the fallback, here kOld.
  EXPECT_EQ(load_json(record, kOld), kOld);
}

}  // namespace
}  // namespace zelvane::testing
