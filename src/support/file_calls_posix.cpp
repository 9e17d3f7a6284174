#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/file_calls.hpp"

namespace zelvane::file_calls {
namespace {

int fd_of(const OpenFile& file) { return static_cast<int>(file.handle()); }

Error last_error() { return errno; }

// New files get read and write for everyone the umask allows, as fopen's do.
constexpr mode_t kNewFileMode = 0666;

}  // namespace

const Error ALREADY_EXISTS = EEXIST;
const Error NOT_FOUND = ENOENT;
const Error ACCESS_DENIED = EACCES;

std::string error_text(Error error) {
  return error == NOT_REGULAR_FILE ? "not a regular file" : std::strerror(error);
}

void close_unchecked(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

Error create_new(const std::filesystem::path& path, OpenFile& file) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return last_error();
  file.adopt(fd);
  return 0;
}

// Takes an opened descriptor into file only when it is a regular file: the
// path may have changed between a look at it and the open.
static Error adopt_if_regular(int fd, OpenFile& file) {
  OpenFile opened;
  opened.adopt(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return last_error();
  if (!S_ISREG(info.st_mode)) return NOT_REGULAR_FILE;
  file = std::move(opened);
  return 0;
}

Error open_existing(const std::filesystem::path& path, OpenFile& file) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? NOT_REGULAR_FILE : last_error();
  return adopt_if_regular(fd, file);
}

Error open_for_reading(const std::filesystem::path& path, OpenFile& file) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return last_error();
  return adopt_if_regular(fd, file);
}

Error look_at(const std::filesystem::path& path, PathState& state) {
  struct stat info {};
  state = {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : last_error();
  state.exists = true;
  state.regular = S_ISREG(info.st_mode);
  state.writable = ::access(path.c_str(), W_OK) == 0;
  state.own = info.st_uid == ::geteuid();
  return 0;
}

Error read_all(const OpenFile& file, std::string& bytes) {
  bytes.clear();
  char buffer[8192];
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(fd_of(file), buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return last_error();
    if (got == 0) return 0;
    bytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
}

Error file_size(const OpenFile& file, std::uint64_t& size) {
  struct stat info {};
  if (::fstat(fd_of(file), &info) != 0) return last_error();
  size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

Error write_at(const OpenFile& file, std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(fd_of(file), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return last_error();
    // A write of nothing for a non-empty request would repeat for ever.
    if (put == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(put));
    offset += static_cast<std::uint64_t>(put);
  }
  return 0;
}

Error truncate(const OpenFile& file, std::uint64_t size) {
  while (::ftruncate(fd_of(file), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return last_error();
  }
  return 0;
}

Error sync(const OpenFile& file) {
  while (::fsync(fd_of(file)) != 0) {
    if (errno != EINTR) return last_error();
  }
  return 0;
}

// An interrupted close has still released the descriptor on Linux; calling
// it again could close a descriptor another thread has just been given.
Error close(OpenFile& file) {
  if (::close(static_cast<int>(file.release())) != 0 && errno != EINTR) return last_error();
  return 0;
}

Error copy_owner_and_mode(const OpenFile& file, const std::filesystem::path& from) {
  struct stat record {};
  if (::stat(from.c_str(), &record) != 0) return errno == ENOENT ? 0 : last_error();
  // Only root may give a file away; anyone else keeps being its owner.
  [[maybe_unused]] const int owner_kept = ::fchown(fd_of(file), record.st_uid, record.st_gid);
  if (::fchmod(fd_of(file), record.st_mode & 07777) != 0) return last_error();
  return 0;
}

Error replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return 0;
}

Error remove(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return 0;
}

Error hard_link(const std::filesystem::path& existing, const std::filesystem::path& link) {
  if (::link(existing.c_str(), link.c_str()) != 0) return last_error();
  return 0;
}

Error sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  OpenFile opened;
  opened.adopt(fd);
  if (const Error error = sync(opened)) return error;
  return close(opened);
}

}  // namespace zelvane::file_calls
