#include "support/file_calls.hpp"

namespace zelvane::file_calls {

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  adopt(other.release());
  return *this;
}

OpenFile::~OpenFile() { adopt(kClosed); }

// kClosed is -1 on both platforms: no descriptor, and INVALID_HANDLE_VALUE.
void OpenFile::adopt(std::intptr_t handle) {
  if (is_open()) close_unchecked(handle_);
  handle_ = handle;
}

}  // namespace zelvane::file_calls
