#pragma once
// The fixture of the records tests: the headless game and the file helpers
// (testkit/test_game.hpp, testkit/test_files.hpp) and the keys of a record
// in their order. A forked child to save or start in is in forked_child.hpp
// (Linux only).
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

}  // namespace zelvane::testing
