#pragma once
// Whole files in and out, for the tests and the fuzz targets.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane::testing {

// The file's bytes, or nothing when it cannot be opened.
std::optional<std::string> read_bytes(const std::filesystem::path& path);

// Writes a fresh file each time: rewriting one in place would make ext4 flush
// it to the disk on close, which costs milliseconds a case.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

// Every entry of a folder by name, sorted, hidden ones included, so that a
// temporary file left behind shows.
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

}  // namespace zelvane::testing
