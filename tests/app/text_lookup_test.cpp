#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "app/text_table.hpp"

namespace zelvane::testing {
namespace {

struct LookupCase {
  const char* language;
  const char* key;
  TextArgs args;
  const char* expected;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.language << "/" << c.key; }

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupTest, FallsBackAndFillsPlaceholders) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(lookup_text(c.language, c.key, c.args), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LookupTest,
    ::testing::Values(
        // An unknown language reads English; an unknown key reads as itself.
        LookupCase{"xx", "shop", {}, "Shop"},
        LookupCase{"en", "no_such_key", {}, "no_such_key"},
        LookupCase{"ru", "no_such_key", {}, "no_such_key"},
        // Values fill their placeholders; integers in plain decimal.
        LookupCase{"en", "selected", {{"item", std::string("Quit")}}, "Quit selected"},
        LookupCase{"en", "music_track_value",
                   {{"index", 2LL}, {"total", 6LL}, {"name", std::string("Soft Loop")}},
                   "2 of 6. Soft Loop"},
        LookupCase{"en", "miss", {{"lives", -1LL}}, "Miss. -1 lives."},
        LookupCase{"en", "good", {{"score", 1234567LL}}, "Good. Score 1234567."},
        // The three-space gaps of the status line survive.
        LookupCase{"en", "hud", {{"score", 10LL}, {"lives", 3LL}, {"time", 7LL}, {"coins", 45LL}},
                   "Score 10   Lives 3   Time 7   Coins 45"},
        // Values for names the text does not hold change nothing.
        LookupCase{"en", "on", {{"score", 5LL}, {"item", std::string("x")}}, "On"},
        // A value is inserted as it is, never read as a placeholder itself.
        LookupCase{"en", "selected", {{"item", std::string("{item}")}}, "{item} selected"},
        // A placeholder without a value stays as it stands.
        LookupCase{"en", "price", {}, "Price {price} coins"},
        // A list of lines is joined by single spaces.
        LookupCase{"en", "how_lines", {},
                   "Listen for the cue position. Press Left for sounds on the left, Up for center, Right "
                   "for right. Bright pings are signals. Catch them. Low buzzes are hazards. Press the "
                   "opposite side to dodge. Survive as long as you can. Earn coins after each run and "
                   "spend them in the shop. Hard World makes time run fast and cues demand super quick "
                   "arrows."}));

TEST(Tr, ReadsTheLanguageFromSettingsAtEveryLookup) {
  TestGame t;
  EXPECT_EQ(t->tr("main_menu"), "Main Menu");
  t->settings["language"] = "ru";
  EXPECT_EQ(t->tr("main_menu"), lookup_text("ru", "main_menu"));
  t->settings.erase("language");
  EXPECT_EQ(t->tr("main_menu"), "Main Menu");
  t->settings["language"] = "zz";
  EXPECT_EQ(t->tr("selected", {{"item", std::string("Shop")}}), "Shop selected");
}

}  // namespace
}  // namespace zelvane::testing
