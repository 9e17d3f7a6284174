#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "records/record_file.hpp"
#include "support/files.hpp"

namespace zelvane {
namespace {

namespace fs = std::filesystem;

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Only a regular file is a record. A FIFO would block the start for good,
// a device could be anything; both read as a missing record. The file is
// opened without blocking and checked again once open, since the path may
// change between the look and the open.
bool is_regular(const struct stat& info) { return S_ISREG(info.st_mode); }

// A stream without a buffer of its own: every fwrite reaches the file at
// once, so a failed write leaves nothing behind to be flushed later over the
// bytes that put the old record back.
FilePtr open_unbuffered(const fs::path& path, const char* mode) {
  FilePtr file{std::fopen(path.c_str(), mode)};
  if (file) std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return file;
}

Errno write_all(std::FILE* file, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return errno;
  if (std::fflush(file) != 0) return errno;
  return 0;
}

// Writes, truncates to the text's length and syncs an open file from its
// start.
Errno overwrite(std::FILE* file, std::string_view text) {
  std::rewind(file);
  if (Errno error = write_all(file, text)) return error;
  if (::ftruncate(::fileno(file), static_cast<off_t>(text.size())) != 0) return errno;
  if (::fsync(::fileno(file)) != 0) return errno;
  return 0;
}

Errno close_file(FilePtr file) { return std::fclose(file.release()) == 0 ? 0 : errno; }

struct TempFile {
  FilePtr file;
  fs::path path;
  Errno error = 0;
};

// A new, hidden file beside the target, created exclusively so that no
// other file is ever overwritten by it. Its permissions come from the umask
// like any new file's, until copy_owner_and_mode sets the record's.
TempFile create_temp_beside(const fs::path& target) {
  static unsigned counter = 0;
  TempFile temp;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        "." + target.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    temp.path = folder_of(target) / name;
    temp.file = open_unbuffered(temp.path, "wbx");
    if (temp.file) return temp;
    temp.error = errno;
    if (temp.error != EEXIST) break;
  }
  return temp;
}

// The new file gets the record's owner (where the process may give it) and
// permission bits, as rewriting the record in place would have kept them.
Errno copy_owner_and_mode(std::FILE* file, const fs::path& target) {
  struct stat record {};
  if (::stat(target.c_str(), &record) != 0) return 0;  // no record yet: umask rules
  const int fd = ::fileno(file);
  [[maybe_unused]] const int owner_kept = ::fchown(fd, record.st_uid, record.st_gid);
  if (::fchmod(fd, record.st_mode & 07777) != 0) return errno;
  return 0;
}

// After the rename the record is safe in the file system's view; syncing the
// folder makes the rename itself survive a power cut. Some file systems
// refuse to sync a folder, which costs nothing but that guarantee.
void sync_folder(const fs::path& folder) {
  DirPtr dir{::opendir(folder.c_str())};
  if (dir) ::fsync(::dirfd(dir.get()));
}

// Fills the temporary file with the record's owner, mode and text, synced
// and closed.
Errno fill_temp(TempFile temp, const fs::path& target, std::string_view text) {
  Errno error = copy_owner_and_mode(temp.file.get(), target);
  if (!error) error = write_all(temp.file.get(), text);
  if (!error && ::fsync(::fileno(temp.file.get())) != 0) error = errno;
  const Errno close_error = close_file(std::move(temp.file));
  return error ? error : close_error;
}

// The fallback for a folder that takes no new file: the record rewritten in
// place. Its old bytes are read first and written back if the new ones do
// not all reach the disk, so that a failure still leaves the old record.
Errno write_in_place(const fs::path& target, std::string_view text) {
  FilePtr file = open_unbuffered(target, "r+b");
  if (!file) return errno;
  const std::optional<std::string> old = read_rest(file.get());
  if (!old) return errno;
  Errno error = overwrite(file.get(), text);
  if (error) overwrite(file.get(), *old);
  const Errno close_error = close_file(std::move(file));
  return error ? error : close_error;
}

}  // namespace

std::optional<std::string> read_whole_file(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !is_regular(info)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  FilePtr file{::fdopen(fd, "rb")};
  if (!file) {
    ::close(fd);
    return std::nullopt;
  }
  if (::fstat(fd, &info) != 0 || !is_regular(info)) return std::nullopt;
  return read_rest(file.get());
}


std::string reason_text(Errno error) { return error == kNotRegularFile ? "not a regular file" : std::strerror(error); }

Errno write_record(const fs::path& target, std::string_view text) {
  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;
  // Only a regular file (or nothing yet) may take a record: a device, FIFO,
  // socket or folder standing there is never written over.
  if (exists && !is_regular(info)) return kNotRegularFile;
  // A record the player made read-only stays as it is, as it would with a
  // write in place; the rename alone would replace it.
  if (exists && ::access(target.c_str(), W_OK) != 0) return errno;
  // From here on an existing record is a regular file this process may
  // write, so where it cannot be replaced it is rewritten in place.
  TempFile temp = create_temp_beside(target);
  if (!temp.file) return exists ? write_in_place(target, text) : temp.error;
  const fs::path temp_path = temp.path;
  if (const Errno error = fill_temp(std::move(temp), target, text)) {
    std::remove(temp_path.c_str());
    return error;
  }
  if (std::rename(temp_path.c_str(), target.c_str()) != 0) {
    // A record bind-mounted on its own (EBUSY), or one of another user's in
    // a shared sticky folder (EPERM), cannot be replaced but can be
    // rewritten.
    const Errno error = errno;
    std::remove(temp_path.c_str());
    return exists ? write_in_place(target, text) : error;
  }
  sync_folder(folder_of(target));
  return 0;
}

}  // namespace zelvane
