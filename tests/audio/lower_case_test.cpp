#include <gtest/gtest.h>

#include "audio/lower_case.hpp"

namespace zelvane::testing {
namespace {

struct CaseMapping {
  const char* label;
  char32_t given;
  char32_t lowered;
};

// Sound file names are matched without regard to case in every script the
// game's players name their folders in; a code point above U+FFFF is two
// UTF-16 units on Windows.
const CaseMapping kMappings[] = {
    {"ASCII letter", U'Q', U'q'},
    {"ASCII digit stays", U'7', U'7'},
    {"Latin with accent", U'\u00C9', U'\u00E9'},
    {"Cyrillic", U'\u0416', U'\u0436'},
    {"Armenian", U'\u0531', U'\u0561'},
    {"Greek", U'\u03A3', U'\u03C3'},
    {"Japanese has no case", U'\u3042', U'\u3042'},
    {"already lower", U'\u0561', U'\u0561'},
    {"Deseret, beyond U+FFFF", U'\U00010400', U'\U00010428'},
    {"emoji stays", U'\U0001F600', U'\U0001F600'},
};

TEST(LowerCase, LowersLettersOfEveryScriptAndKeepsTheRest) {
  for (const auto& m : kMappings) {
    SCOPED_TRACE(m.label);
    EXPECT_EQ(static_cast<std::uint32_t>(lower_code_point(m.given)), static_cast<std::uint32_t>(m.lowered));
  }
}

}  // namespace
}  // namespace zelvane::testing
