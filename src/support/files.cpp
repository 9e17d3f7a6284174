#include "support/files.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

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

std::optional<std::string> folder_problem(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return ec.message();
  const auto probe = folder / ".zelvane-write-test";
  if (!open_file(probe, "wb")) return std::strerror(errno);
  std::filesystem::remove(probe, ec);
  return std::nullopt;
}

}  // namespace zelvane
