#pragma once
// The fixture of the records tests: the headless game and the file helpers
// (testkit/test_game.hpp, testkit/test_files.hpp) and the keys of a record
// in their order. A forked child to save or start in is in forked_child.hpp
// (Linux only).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/test_game.hpp"

namespace zelvane::testing {

// The keys of an object in their order.
template <class Json>
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// What a folder holds after saves of one record: the record and, where a save
// replaced an older one, that one kept whole as the previous save
// (".<file>.previous"), which must hold previous_text. Nothing else.
inline void expect_record_and_previous(const std::filesystem::path& folder, const std::string& file,
                                       const std::string& previous_text) {
  const std::string previous = "." + file + ".previous";
  const std::vector<std::string> entries = folder_entries(folder);
  if (entries == std::vector<std::string>{file}) return;
  EXPECT_EQ(entries, (std::vector<std::string>{previous, file}));
  EXPECT_EQ(read_bytes(folder / previous), previous_text);
}

}  // namespace zelvane::testing
