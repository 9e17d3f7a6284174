#include <windows.h>

#include <algorithm>

#include "support/c_handle.hpp"
#include "support/file_calls.hpp"

namespace zelvane::file_calls {
namespace {

HANDLE handle_of(const OpenFile& file) { return reinterpret_cast<HANDLE>(file.handle()); }

Error last_error() { return static_cast<Error>(GetLastError()); }

// Other programs (a virus scanner, a backup, a cloud folder's client) may
// read, write or move a file while the game has it open; the game never
// locks them out.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile take at most a DWORD's count; a chunk of 1 MiB
// keeps every call well inside it.
constexpr std::size_t kChunkBytes = 1u << 20;

// An offset as the OVERLAPPED structure that positions a synchronous read
// or write, so that no call depends on the handle's own file pointer.
OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xffffffffu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

bool is_folder_or_device(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
}

bool is_missing(Error error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The system's message for a Win32 error, in UTF-8, without the closing
// full stop and line break.
std::string system_message(DWORD error) {
  wchar_t* raw = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const CHandle<wchar_t, ::LocalFree> owned{raw};
  if (length == 0) return "error " + std::to_string(error);
  std::wstring wide(raw, length);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) wide.pop_back();
  const std::u8string text = std::filesystem::path(wide).u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

const Error ALREADY_EXISTS = ERROR_FILE_EXISTS;
const Error NOT_FOUND = ERROR_FILE_NOT_FOUND;
const Error ACCESS_DENIED = ERROR_ACCESS_DENIED;

std::string error_text(Error error) {
  return error == NOT_REGULAR_FILE ? "not a regular file" : system_message(static_cast<DWORD>(error));
}

void close_unchecked(std::intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

std::uint64_t process_id() { return GetCurrentProcessId(); }

Error create_new(const std::filesystem::path& path, OpenFile& file) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  file.adopt(reinterpret_cast<std::intptr_t>(handle));
  return 0;
}

// A folder does not open without backup semantics; it is told apart by its
// attributes. A device or a pipe opens, and is told apart by its type.
static Error open_disk_file(const std::filesystem::path& path, DWORD access, OpenFile& file) {
  const HANDLE handle =
      CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const Error error = last_error();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && is_folder_or_device(attributes)) return NOT_REGULAR_FILE;
    return error;
  }
  OpenFile opened;
  opened.adopt(reinterpret_cast<std::intptr_t>(handle));
  if (GetFileType(handle) != FILE_TYPE_DISK) return NOT_REGULAR_FILE;
  file = std::move(opened);
  return 0;
}

Error open_existing(const std::filesystem::path& path, OpenFile& file) {
  return open_disk_file(path, GENERIC_READ | GENERIC_WRITE, file);
}

Error open_for_reading(const std::filesystem::path& path, OpenFile& file) {
  return open_disk_file(path, GENERIC_READ, file);
}

// A file the player marked read-only is one the game may not write; the
// rename alone would otherwise refuse it only by chance.
Error look_at(const std::filesystem::path& path, PathState& state) {
  state = {};
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const Error error = last_error();
    return is_missing(error) ? 0 : error;
  }
  state.exists = true;
  state.regular = !is_folder_or_device(attributes);
  state.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  state.own = true;
  return 0;
}

Error read_all(const OpenFile& file, std::string& bytes) {
  bytes.clear();
  char buffer[8192];
  for (;;) {
    OVERLAPPED where = at_offset(bytes.size());
    DWORD got = 0;
    if (!ReadFile(handle_of(file), buffer, sizeof buffer, &got, &where)) {
      // A positioned read at or past the end says so with an error.
      const Error error = last_error();
      return error == ERROR_HANDLE_EOF ? 0 : error;
    }
    if (got == 0) return 0;
    bytes.append(buffer, got);
  }
}

Error file_size(const OpenFile& file, std::uint64_t& size) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handle_of(file), &length)) return last_error();
  size = static_cast<std::uint64_t>(length.QuadPart);
  return 0;
}

Error write_at(const OpenFile& file, std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kChunkBytes));
    OVERLAPPED where = at_offset(offset);
    DWORD put = 0;
    if (!WriteFile(handle_of(file), bytes.data(), chunk, &put, &where)) return last_error();
    // A write of nothing for a non-empty request would repeat for ever.
    if (put == 0) return ERROR_DISK_FULL;
    bytes.remove_prefix(put);
    offset += put;
  }
  return 0;
}

Error truncate(const OpenFile& file, std::uint64_t size) {
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(handle_of(file), end, nullptr, FILE_BEGIN)) return last_error();
  if (!SetEndOfFile(handle_of(file))) return last_error();
  return 0;
}

Error sync(const OpenFile& file) {
  if (!FlushFileBuffers(handle_of(file))) return last_error();
  return 0;
}

Error close(OpenFile& file) {
  if (!CloseHandle(reinterpret_cast<HANDLE>(file.release()))) return last_error();
  return 0;
}

// A new file in the folder takes the folder's permissions, as the record
// replaced did; there are no owner and mode bits to carry over.
Error copy_owner_and_mode(const OpenFile&, const std::filesystem::path&) { return 0; }

// Write-through makes the move return only once it is on the disk. A file
// held open by another program without delete sharing cannot be replaced;
// the records then rewrite theirs in place.
Error replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_error();
  }
  return 0;
}

Error remove(const std::filesystem::path& path) {
  if (!DeleteFileW(path.c_str())) return last_error();
  return 0;
}

// Windows keeps the previous save as a copy: a second name on a record that
// another program holds open (an editor, a sync client) can be neither
// renamed nor removed, and would be left in the folder. The caller copies
// whenever no link is made.
Error hard_link(const std::filesystem::path&, const std::filesystem::path&) { return ERROR_NOT_SUPPORTED; }

// A folder cannot be flushed on Windows; the write-through of every move
// already puts the folder's entries on the disk.
Error sync_folder(const std::filesystem::path&) { return 0; }

}  // namespace zelvane::file_calls
