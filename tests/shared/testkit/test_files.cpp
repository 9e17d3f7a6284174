/*
 * Reads, replaces and lists files for the tests.
 */
#include "testkit/test_files.hpp"

#include <algorithm>
#include <fstream>

#include "support/files.hpp"

namespace zelvane::testing {

std::optional<std::string> read_bytes(const std::filesystem::path& path) { return read_file(path); }

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  // A failed removal is ignored; the truncating open below then tries to overwrite the old file.
  std::filesystem::remove(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zelvane::testing
