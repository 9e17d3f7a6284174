#include <windows.h>

#include <algorithm>
#include <string>

#include "records/record_file.hpp"
#include "support/c_handle.hpp"

namespace zelvane {
namespace {

namespace fs = std::filesystem;

// A Win32 file handle; CreateFileW's failure value is turned into null
// before it is owned.
using FileHandle = CHandle<void, ::CloseHandle>;

FileHandle own(HANDLE handle) { return FileHandle{handle == INVALID_HANDLE_VALUE ? nullptr : handle}; }

Errno last_error() { return static_cast<Errno>(GetLastError()); }

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Other programs (a virus scanner, a backup) may read or even move the
// record while it is open; the game never locks them out.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Only a file on disk is a record: a folder, a device or a pipe standing at
// the path reads as a missing record and is never written over.
bool is_regular(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

bool is_regular_attributes(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::optional<std::string> read_rest(HANDLE file) {
  std::string text;
  char buffer[8192];
  DWORD got = 0;
  for (;;) {
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, got);
  }
}

Errno write_all(HANDLE file, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
    DWORD wrote = 0;
    if (!WriteFile(file, text.data() + done, chunk, &wrote, nullptr)) return last_error();
    if (wrote == 0) return ERROR_WRITE_FAULT;
    done += wrote;
  }
  return 0;
}

// Writes, truncates to the text's length and flushes an open file from its
// start.
Errno overwrite(HANDLE file, std::string_view text) {
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return last_error();
  if (const Errno error = write_all(file, text)) return error;
  if (!SetEndOfFile(file)) return last_error();
  if (!FlushFileBuffers(file)) return last_error();
  return 0;
}

struct TempFile {
  FileHandle file;
  fs::path path;
  Errno error = 0;
};

// A new file beside the target, created only where none stood, named as
// the start-up clean-up expects.
TempFile create_temp_beside(const fs::path& target) {
  static unsigned counter = 0;
  TempFile temp;
  const std::string pid = std::to_string(GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "." + target.filename().string() + "." + pid + "." + std::to_string(counter++) + ".tmp";
    temp.path = folder_of(target) / name;
    temp.file = own(CreateFileW(temp.path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (temp.file) return temp;
    temp.error = last_error();
    if (temp.error != ERROR_FILE_EXISTS) break;
  }
  return temp;
}

// The text written, flushed to the disk and the file closed.
Errno fill_temp(TempFile temp, std::string_view text) {
  Errno error = write_all(temp.file.get(), text);
  if (!error && !FlushFileBuffers(temp.file.get())) error = last_error();
  if (!CloseHandle(temp.file.release()) && !error) error = last_error();
  return error;
}

// The fallback for a folder that takes no new file: the record rewritten in
// place, its old bytes written back should the new ones not all reach the
// disk.
Errno write_in_place(const fs::path& target, std::string_view text) {
  const FileHandle file = own(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return last_error();
  const std::optional<std::string> old = read_rest(file.get());
  if (!old) return last_error();
  const Errno error = overwrite(file.get(), text);
  if (error) overwrite(file.get(), *old);
  return error;
}

// The system's message for a Win32 error, in UTF-8.
std::string system_message(DWORD error) {
  wchar_t* raw = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const CHandle<wchar_t, ::LocalFree> owned{raw};
  if (length == 0) return "error " + std::to_string(error);
  std::wstring wide(raw, length);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) wide.pop_back();
  const std::u8string text = fs::path(wide).u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::optional<std::string> read_whole_file(const fs::path& path) {
  const FileHandle file =
      own(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || !is_regular(file.get())) return std::nullopt;
  return read_rest(file.get());
}

std::string reason_text(Errno error) {
  return error == kNotRegularFile ? "not a regular file" : system_message(static_cast<DWORD>(error));
}

// The new record reaches the disk in a temporary file first; MoveFileExW
// then puts it in the record's place in one step, and write-through makes
// it return only once the move is on the disk: the record on disk is always
// the old one or the new one.
Errno write_record(const fs::path& target, std::string_view text) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && !is_regular_attributes(attributes)) return kNotRegularFile;
  // A record the player made read-only stays as it is.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return ERROR_ACCESS_DENIED;
  TempFile temp = create_temp_beside(target);
  if (!temp.file) return exists ? write_in_place(target, text) : temp.error;
  const fs::path temp_path = temp.path;
  if (const Errno error = fill_temp(std::move(temp), text)) {
    DeleteFileW(temp_path.c_str());
    return error;
  }
  if (!MoveFileExW(temp_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // A record held open without delete sharing by another program cannot
    // be replaced but can still be rewritten.
    const Errno error = last_error();
    DeleteFileW(temp_path.c_str());
    return exists ? write_in_place(target, text) : error;
  }
  return 0;
}

}  // namespace zelvane
