#include <cstdio>
#include <string>

#include "support/files.hpp"

namespace zelvane {

// The mode letters are ASCII, so widening them byte by byte is exact.
FilePtr open_file(const std::filesystem::path& path, const char* mode) {
  const std::string narrow(mode);
  const std::wstring wide(narrow.begin(), narrow.end());
  return FilePtr{::_wfopen(path.c_str(), wide.c_str())};
}

}  // namespace zelvane
