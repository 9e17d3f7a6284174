#include "support/files.hpp"

namespace zelvane {

std::optional<std::string> read_rest(std::FILE* file) {
  std::string text;
  char buffer[8192];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  if (std::ferror(file)) return std::nullopt;
  return text;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  const FilePtr file = open_file(path, "rb");
  if (!file) return std::nullopt;
  return read_rest(file.get());
}

}  // namespace zelvane
