/*
 * Checks how a player's progress is read and changed: owned items, charges, migration of old
 * marks, consuming, settling a run and buying. A record is built by laying a fragment of JSON over
 * DEFAULT_PROGRESS, then handed to the function under test, which changes it in place or only
 * reads it. Tests that care about the file go through TestGame and parse progress.json afterwards.
 * One rule for reading counts runs through all of it: a stored value of any JSON kind yields a
 * whole number, and what cannot be read as one counts as 0.
 */
#include <gtest/gtest.h>

#include <climits>

#include "records/progress.hpp"
#include "records_fixture.hpp"

namespace zelvane::testing {
namespace {

// Merges as a load does, so a test names only the keys it cares about and the rest hold their
// defaults. A fragment can also replace a whole map with a value of the wrong kind, which several
// tests rely on.
Document progress_with(const char* json) { return deep_merge(DEFAULT_PROGRESS, Document::parse(json)); }

// The value is JSON text, so a count stored as a text carries its own quotes: "4" in quotes and a
// bare 4 are different cases.
struct CountCase {
  const char* value;
  long long count;
};

TEST(Progress, ChargesReadEveryKindOfCount) {
  const CountCase cases[] = {
      {"3", 3},
      {"-2", -2},
      {"2.9", 2},
      {"-1.5", -1},
      {"true", 1},
      {"false", 0},
      {R"("4")", 4},
      {R"(" +4 ")", 4},
      {R"("-3")", -3},
      {R"("1_000")", 1000},
      {R"("\uff13")", 3},
      {R"(" \u3000 7 ")", 7},
      {R"("\u0661\u0662")", 12},
      {R"("-\ud835\udfd9")", -1},
      {R"("\u00b3")", 0},
      {R"("4.0")", 0},
      {R"("four")", 0},
      {R"("")", 0},
      {R"("_1")", 0},
      {"null", 0},
      {"[2]", 0},
      {R"({"n": 2})", 0},
      {"1e30", LLONG_MAX},
      {"-1e30", LLONG_MIN},
      {"18446744073709551615", LLONG_MAX},
      {R"("99999999999999999999")", LLONG_MAX},
      {R"("-9223372036854775808")", LLONG_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Document progress = progress_with((std::string(R"({"consumables": {"slow_cues": )") + c.value + "}}").c_str());
    EXPECT_EQ(progress_charges(progress, "slow_cues"), c.count);
    // The same value is read once through a record and once on its own, so the two ways cannot
    // drift apart.
    EXPECT_EQ(count_value(Document::parse(c.value)), c.count);
  }
}

// Numbers count as owned unless they are zero, and texts, lists and maps unless they are empty. So
// [0] is owned, since the list has an element, while {} is not.
TEST(Progress, OwnedIsTheTruthinessOfTheEntry) {
  const std::pair<const char*, bool> cases[] = {
      {"true", true}, {"1", true},   {R"("yes")", true}, {"[0]", true}, {"false", false},
      {"0", false},   {"0.0", false}, {R"("")", false},  {"null", false}, {"{}", false},
  };
  for (const auto& [value, owned] : cases) {
    SCOPED_TRACE(value);
    const Document progress = progress_with((std::string(R"({"owned": {"score_boost": )") + value + "}}").c_str());
    EXPECT_EQ(progress_owns(progress, "score_boost"), owned);
  }
}

TEST(Progress, UnknownItemsAndMissingOrWrongMapsReadAsNothing) {
  EXPECT_FALSE(progress_owns(DEFAULT_PROGRESS, "jetpack"));
  EXPECT_EQ(progress_charges(DEFAULT_PROGRESS, "jetpack"), 0);
  // Each wrong value takes the place of both maps at once, because a merge replaces a map with
  // anything that is not one. The list and the text resemble real entries, yet nothing may be read
  // out of them.
  for (const char* wrong : {"null", "5", R"("extra_life")", R"([true, 3])"}) {
    SCOPED_TRACE(wrong);
    const Document progress =
        progress_with((std::string(R"({"owned": )") + wrong + R"(, "consumables": )" + wrong + "}").c_str());
    EXPECT_FALSE(progress_owns(progress, "audio_theme"));
    EXPECT_EQ(progress_charges(progress, "extra_life"), 0);
    // consume_charge may write to its argument, so it gets a copy. A refusal must leave the record
    // as it was, without putting a proper map in place of the wrong value.
    Document copy = progress;
    EXPECT_FALSE(consume_charge(copy, "extra_life"));
    EXPECT_EQ(copy, progress);
  }
}

struct MigrationCase {
  const char* name;
  const char* file;
  const char* owned;        // compact owned map after migration
  const char* consumables;  // compact consumables map after migration
};

// A truthy owned mark on one of the three consumables becomes a charge: the mark turns false and
// the count is raised to at least 1. A mark beside a count of 3 leaves 3, and a count of 2.5 is
// stored as 2. A falsy mark is not rewritten, so 0 stays 0 rather than becoming false, and
// score_boost and the unknown x keep theirs because they are no consumables.
TEST(Progress, MigrationTable) {
  const MigrationCase cases[] = {
      {"owned consumable without a count gets one charge", R"({"owned": {"extra_life": true}})",
       R"({"extra_life":false,"slow_cues":false,"score_boost":false,"hazard_shield":false,"audio_theme":false})",
       R"({"extra_life":1,"slow_cues":0,"hazard_shield":0})"},
      {"owned consumable keeps a larger count", R"({"owned": {"extra_life": true}, "consumables": {"extra_life": 3}})",
       R"({"extra_life":false,"slow_cues":false,"score_boost":false,"hazard_shield":false,"audio_theme":false})",
       R"({"extra_life":3,"slow_cues":0,"hazard_shield":0})"},
      {"truthy marks migrate, counts read like charges",
       R"({"owned": {"slow_cues": "yes", "hazard_shield": 1}, "consumables": {"slow_cues": "2", "hazard_shield": 2.5}})",
       R"({"extra_life":false,"slow_cues":false,"score_boost":false,"hazard_shield":false,"audio_theme":false})",
       R"({"extra_life":0,"slow_cues":2,"hazard_shield":2})"},
      {"permanent items and falsy marks stay", R"({"owned": {"score_boost": true, "extra_life": 0, "x": true}})",
       R"({"extra_life":0,"slow_cues":false,"score_boost":true,"hazard_shield":false,"audio_theme":false,"x":true})",
       R"({"extra_life":0,"slow_cues":0,"hazard_shield":0})"},
      {"consumables that are no map read as empty", R"({"owned": {"slow_cues": true}, "consumables": [4]})",
       R"({"extra_life":false,"slow_cues":false,"score_boost":false,"hazard_shield":false,"audio_theme":false})",
       R"({"extra_life":0,"slow_cues":1,"hazard_shield":0})"},
      {"owned that is no map migrates nothing", R"({"owned": [true], "consumables": {"extra_life": 2}})", "[true]",
       R"({"extra_life":2,"slow_cues":0,"hazard_shield":0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document progress = progress_with(c.file);
    migrate_progress(progress);
    EXPECT_EQ(progress["owned"].dump(), c.owned);
    EXPECT_EQ(progress["consumables"].dump(), c.consumables);
  }
}

// A charge can be taken only when the count reads as 1 or more. Reals lose exactly one and keep
// their fraction, 2.5 to 1.5, while a text or true is replaced by a whole number.
TEST(Progress, ConsumeLowersTheStoredCountKeepingRealsReal) {
  const std::pair<const char*, const char*> cases[] = {
      {"3", "2"}, {"2.5", "1.5"}, {"true", "0"}, {R"("2")", "1"}, {R"(" 1 ")", "0"},
  };
  for (const auto& [stored, after] : cases) {
    SCOPED_TRACE(stored);
    Document progress = progress_with((std::string(R"({"consumables": {"hazard_shield": )") + stored + "}}").c_str());
    EXPECT_TRUE(consume_charge(progress, "hazard_shield"));
    EXPECT_EQ(progress["consumables"]["hazard_shield"].dump(), after);
  }
  // 0.9 is above zero but reads as 0, so it is refused like the others, and the stored value must
  // not be tidied up on the way.
  for (const char* empty : {"0", "0.9", "-1", "false", R"("x")", "null"}) {
    SCOPED_TRACE(empty);
    Document progress = progress_with((std::string(R"({"consumables": {"hazard_shield": )") + empty + "}}").c_str());
    const Document before = progress;
    EXPECT_FALSE(consume_charge(progress, "hazard_shield"));
    EXPECT_EQ(progress, before);
  }
}

TEST(Progress, ConsumeTwiceOnOneChargeWritesTheFileOnce) {
  TestGame t(with_records("", R"({"consumables": {"extra_life": 1}})"));
  EXPECT_TRUE(t->consume("extra_life"));
  const Document written = Document::parse(t.read_file("progress.json"));
  EXPECT_EQ(written["consumables"]["extra_life"], 0);
  // With the file gone, a second write would bring it back, so its absence proves that the refused
  // consume saved nothing. Comparing contents would not show a rewrite with the same bytes.
  std::filesystem::remove(t.root() / "progress.json");
  EXPECT_FALSE(t->consume("extra_life"));
  EXPECT_FALSE(std::filesystem::exists(t.root() / "progress.json")) << "a refused consume wrote the file";
  EXPECT_EQ(t->charges("extra_life"), 0);
}

// coins is what the score pays without the boost and boosted what it pays with it.
struct SettlementCase {
  long long score;
  long long coins;
  long long boosted;
};

// The worked numbers of settlement, each settled in a fresh record, with
// and without the score boost; every settlement writes the whole record.
TEST(Progress, SettlementTable) {
  // The rows fit one coin for each full ten points, at least one, and a boost of a quarter rounded
  // up. A score of 137 pays 13; a quarter of that is 3.25, which adds 4 and makes 17. A score of 9
  // pays the minimum of 1, or 2 with the boost.
  const SettlementCase cases[] = {
      {0, 1, 2}, {9, 1, 2}, {25, 2, 3}, {80, 8, 10}, {100, 10, 13}, {137, 13, 17}, {1000, 100, 125},
  };
  for (const bool boost : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.score) + (boost ? " boosted" : ""));
      Document progress = progress_with(boost ? R"({"coins": 5, "high_score": 50, "total_runs": 2,
                                                   "owned": {"score_boost": true}})"
                                              : R"({"coins": 5, "high_score": 50, "total_runs": 2})");
      const long long paid = settle_run(progress, c.score);
      EXPECT_EQ(paid, boost ? c.boosted : c.coins);
      EXPECT_EQ(progress["coins"], 5 + paid);
      // The starting high score of 50 lies between the rows, so scores up to 25 must leave it
      // alone and those from 80 must replace it.
      EXPECT_EQ(progress["high_score"], std::max(50LL, c.score));
      EXPECT_EQ(progress["total_runs"], 3);
    }
  }
}

// The score of 137 pays 13 on top of 4 coins and stays below the high score of 200, which must
// survive. The file must equal the progress in memory, down to zeta, a key the game does not know.
TEST(Progress, SaveRunSettlesAndWritesTheRecord) {
  TestGame t(with_records("", R"({"coins": 4, "high_score": 200, "total_runs": 1, "zeta": [1]})"));
  EXPECT_EQ(t->save_run(137), 13);
  const Document written = Document::parse(t.read_file("progress.json"));
  EXPECT_EQ(written, t->progress);
  EXPECT_EQ(written["coins"], 17);
  EXPECT_EQ(written["high_score"], 200);
  EXPECT_EQ(written["total_runs"], 2);
  EXPECT_EQ(written["zeta"], Document::parse("[1]"));
}

// Counts stored as reals keep their fractions through settlements and
// purchases; every other kind is read by the count rule and stored whole.
TEST(Progress, SettlementAndPurchasesKeepRealCountsReal) {
  struct Case {
    const char* stored;
    long long score;
    const char* coins;
    const char* high_score;
    const char* total_runs;
  };
  // A score of 20 pays 2, so 10.7 becomes 12.7. The high score is replaced only when beaten: 20.0
  // ties with 20 and stays a real, while 19.5 gives way to a whole 20. The text "70" is not beaten
  // by 30 but is still stored as the number 70, and null runs count as 0 and become 1.
  const Case cases[] = {
      {R"({"coins": 10.7, "high_score": 50.5, "total_runs": 2.0})", 20, "12.7", "50.5", "3.0"},
      {R"({"coins": 0.5, "high_score": 20.0, "total_runs": 0})", 20, "2.5", "20.0", "1"},
      {R"({"coins": 1.0, "high_score": 19.5, "total_runs": 7})", 20, "3.0", "20", "8"},
      {R"({"coins": "12", "high_score": 40.9, "total_runs": null})", 30, "15", "40.9", "1"},
      {R"({"coins": true, "high_score": "70", "total_runs": false})", 30, "4", "70", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Document progress = progress_with(c.stored);
    settle_run(progress, c.score);
    // The written text is compared because 3.0 and 3 are equal as values, which would hide a real
    // that turned whole.
    EXPECT_EQ(serialise_json(progress["coins"]), c.coins);
    EXPECT_EQ(serialise_json(progress["high_score"]), c.high_score);
    EXPECT_EQ(serialise_json(progress["total_runs"]), c.total_runs);
  }
  Document buyer = progress_with(R"({"coins": 100.25})");
  record_purchase(buyer, "extra_life");
  // The purchase takes 30 coins and leaves the quarter in place.
  EXPECT_EQ(serialise_json(buyer["coins"]), "70.25");
}

// Even a score of 0 pays one coin and adds one run, so both counts would pass the largest long
// long. Signed overflow is undefined in C++, so the sum has to stop at the limit instead of
// wrapping to a negative balance.
TEST(Progress, SettlementSaturatesWholeCounts) {
  Document full = progress_with(R"({"coins": 9223372036854775807, "total_runs": 9223372036854775807})");
  settle_run(full, 0);
  EXPECT_EQ(full["coins"], LLONG_MAX);
  EXPECT_EQ(full["total_runs"], LLONG_MAX);
}

}  // namespace
}  // namespace zelvane::testing
