#include "support/files.hpp"

namespace zelvane {

FilePtr open_file(const std::filesystem::path& path, const char* mode) {
  return FilePtr{std::fopen(path.c_str(), mode)};
}

}  // namespace zelvane
