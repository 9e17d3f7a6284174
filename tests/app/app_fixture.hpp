#pragma once
// The fixture of the app tests: the headless game (testkit/test_game.hpp)
// and the texts of the text table as lists.
#include <string>
#include <variant>
#include <vector>

#include "app/text_table.hpp"
#include "testkit/test_game.hpp"

namespace zelvane::testing {

// The texts that one value holds: the text itself, or each line of a list.
inline std::vector<std::string> texts_of(const TextValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return {*text};
  return std::get<std::vector<std::string>>(value);
}

}  // namespace zelvane::testing
