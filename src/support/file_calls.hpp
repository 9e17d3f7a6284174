#pragma once
// The file-system calls under the game's whole-file writes and the records'
// rollback journal. Each call answers 0 or the system's error number
// (see Error), and none of them leaves a failure unreported: a write
// is continued after a short count and repeated after an interruption. One
// implementation per platform, chosen by the build (file_calls_posix.cpp,
// file_calls_windows.cpp).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelvane::file_calls {

// 0, or the system's error number of the call that failed: an errno value
// on Linux, a Win32 error code on Windows.
using Error = int;

// The errors the game tells apart, each as its platform numbers it.
extern const Error ALREADY_EXISTS;  // something stands where a file is created
extern const Error NOT_FOUND;       // nothing stands at the path
extern const Error ACCESS_DENIED;   // the file may not be written

// Something other than a regular file stands at a path that must be one.
inline constexpr Error NOT_REGULAR_FILE = -1;

// The system's text for an error ("No space left on device").
std::string error_text(Error error);

// Closes a handle without looking at the result: what OpenFile does with a
// file it still holds when it goes. One per platform.
void close_unchecked(std::intptr_t handle);

// This process's id, so that the names of its temporary files are its own.
std::uint64_t process_id();

// An open file, closed (unchecked) when it goes; close() checks. Shared by
// both platforms (file_calls.cpp) over close_unchecked.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile(OpenFile&& other) noexcept : handle_(other.release()) {}
  OpenFile& operator=(OpenFile&& other) noexcept;
  ~OpenFile();

  bool is_open() const { return handle_ != kClosed; }
  std::intptr_t handle() const { return handle_; }
  void adopt(std::intptr_t handle);
  std::intptr_t release() {
    const std::intptr_t handle = handle_;
    handle_ = kClosed;
    return handle;
  }

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

// Creates a new file for writing; fails (EEXIST) when anything stands there.
Error create_new(const std::filesystem::path& path, OpenFile& file);

// Opens an existing regular file for reading and writing, without following
// a final symbolic link and without blocking on a FIFO; anything but a
// regular file is NOT_REGULAR_FILE.
Error open_existing(const std::filesystem::path& path, OpenFile& file);

// Opens an existing regular file for reading only, following links and
// without blocking on a FIFO; anything but a regular file (a FIFO, a device,
// a folder) is NOT_REGULAR_FILE.
Error open_for_reading(const std::filesystem::path& path, OpenFile& file);

// Whether something stands at path (a final link followed), whether it is a
// regular file, whether this process may write it and whether it is this
// process's user's own (always on Windows, where a folder has no sticky bit
// to keep another's file from being renamed or removed).
struct PathState {
  bool exists = false;
  bool regular = false;
  bool writable = false;
  bool own = false;
};
Error look_at(const std::filesystem::path& path, PathState& state);

// The whole content, from the first byte to the end.
Error read_all(const OpenFile& file, std::string& bytes);

// The size in bytes of what the open file holds now, as the file system
// tells it (a sparse file counts its holes), without reading it.
Error file_size(const OpenFile& file, std::uint64_t& size);

// Writes all of bytes at the offset; a write that ends short goes on from
// where it stopped.
Error write_at(const OpenFile& file, std::uint64_t offset, std::string_view bytes);

// Cuts the file to size bytes.
Error truncate(const OpenFile& file, std::uint64_t size);

// Returns once the file's bytes are on the disk.
Error sync(const OpenFile& file);

// Closes the file, reporting a failure that only the close could see.
Error close(OpenFile& file);

// Gives the file the owner (where this process may) and the permission bits
// of the file at from.
Error copy_owner_and_mode(const OpenFile& file, const std::filesystem::path& from);

// Puts the file from in the place of to, at once: to is the old file or the
// new one for every reader and after any crash.
Error replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file at path.
Error remove(const std::filesystem::path& path);

// Gives the file at existing a second name, link, on the same file (a hard
// link): its bytes stay reachable under link when existing is replaced.
// Fails where something stands at link or the file system has no links.
Error hard_link(const std::filesystem::path& existing, const std::filesystem::path& link);

// Returns once the folder's entries (a new name, a rename, a removal) are on
// the disk.
Error sync_folder(const std::filesystem::path& folder);

}  // namespace zelvane::file_calls
