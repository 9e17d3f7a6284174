#pragma once
// Small file helpers shared by the records tests.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_game.hpp"

namespace zelvane::testing {

// A fresh file each time: rewriting one in place would make ext4 flush it to
// the disk on close, which costs milliseconds a case.
inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The file's bytes, or nothing when it cannot be opened.
inline std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Every entry of a folder by name, hidden ones included, so that a
// temporary file left behind shows.
inline std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The keys of an object in their order.
template <class Json>
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// A game started over these record files; an empty text writes no file.
inline GameOptions with_records(std::string settings_json, std::string progress_json = "") {
  GameOptions options;
  options.settings_json = std::move(settings_json);
  options.progress_json = std::move(progress_json);
  return options;
}

}  // namespace zelvane::testing
