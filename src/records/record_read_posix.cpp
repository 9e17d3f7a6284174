#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "records/json_store.hpp"
#include "records/record_read.hpp"
#include "support/files.hpp"

namespace zelvane {
namespace {

namespace fs = std::filesystem;

// Only a regular file is a record. A FIFO would block the start for good,
// a device could be anything (/dev/zero never ends); both read as a missing
// record. The file is opened without blocking and checked again once open,
// since the path may change between the look and the open.
bool is_regular(const struct stat& info) { return S_ISREG(info.st_mode); }

}  // namespace

std::optional<std::string> read_whole_file(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !is_regular(info)) return std::nullopt;
  return read_record_after_look(path);
}

std::optional<std::string> read_record_after_look(const fs::path& path) {
  struct stat info {};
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

}  // namespace zelvane
