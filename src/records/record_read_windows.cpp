#include <windows.h>

#include "records/json_store.hpp"
#include "records/record_read.hpp"
#include "support/c_handle.hpp"

namespace zelvane {
namespace {

namespace fs = std::filesystem;

// A Win32 file handle; CreateFileW's failure value is turned into null
// before it is owned.
using FileHandle = CHandle<void, ::CloseHandle>;

FileHandle own(HANDLE handle) { return FileHandle{handle == INVALID_HANDLE_VALUE ? nullptr : handle}; }

// Other programs (a virus scanner, a backup) may read, write or move the
// record while the game reads it; the game never locks them out.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Only a file on disk is a record. A folder does not open without backup
// semantics; a device, a pipe or a console opens but is not of disk type.
bool is_regular(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

std::optional<std::string> read_rest(HANDLE file) {
  std::string text;
  char buffer[8192];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, got);
  }
}

}  // namespace

// Windows has no FIFO to block the open, so the look and the read are one
// step: what was opened is checked.
std::optional<std::string> read_whole_file(const fs::path& path) { return read_record_after_look(path); }

std::optional<std::string> read_record_after_look(const fs::path& path) {
  const FileHandle file =
      own(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || !is_regular(file.get())) return std::nullopt;
  return read_rest(file.get());
}

}  // namespace zelvane
