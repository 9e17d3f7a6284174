/*
 * Checks the shop through its item labels, through purchases made directly on the game, and
 * through the whole screen driven by scripted keys. A purchase touches the coins, the charges or
 * ownership, the spoken line, the sound and the progress record, and the tests compare these
 * together. Many cases delete the record after the game has loaded it, so that a file found later
 * proves a save and a missing one proves there was none. The audio theme is the one item here that
 * also reaches into the settings.
 */
#include <gtest/gtest.h>

#include "records/progress.hpp"
#include "records/settings.hpp"
#include "screens_fixture.hpp"

namespace zelvane::testing {
namespace {

// A progress record with nothing but coins, so charges and ownership come from the game's
// defaults.
std::string coins_json(long long coins) { return R"({"coins": )" + std::to_string(coins) + "}"; }

TEST(ShopLabels, ItemsShowStateAndCoins) {
  struct Case {
    std::string progress_json;
    std::string item;
    std::string label;
  };
  // Items that can be bought again show their charges, and permanent ones show either a price or
  // "Owned". An ownership flag on a consumable is read as one charge, as the last case shows, and
  // a record without coins reads as 0.
  const std::vector<Case> cases = {
      {coins_json(45), "extra_life", "Extra Life. Charges 0. Price 30 coins. Coins 45."},
      {coins_json(45), "slow_cues", "Slow Cues. Charges 0. Price 45 coins. Coins 45."},
      {coins_json(45), "score_boost", "Score Boost. Price 60 coins. Coins 45."},
      {coins_json(45), "hazard_shield", "Hazard Shield. Charges 0. Price 75 coins. Coins 45."},
      {coins_json(45), "audio_theme", "Audio Theme. Price 25 coins. Coins 45."},
      {coins_json(45), "back", "Back"},
      {R"({"coins": 45, "owned": {"score_boost": true}})", "score_boost", "Score Boost. Owned. Coins 45."},
      {R"({"coins": 7, "owned": {"audio_theme": true}})", "audio_theme", "Audio Theme. Owned. Coins 7."},
      // A consumable never reads as owned, only by its charges.
      {R"({"consumables": {"hazard_shield": 2}})", "hazard_shield",
       "Hazard Shield. Charges 2. Price 75 coins. Coins 0."},
      {R"({"owned": {"slow_cues": true}})", "slow_cues", "Slow Cues. Charges 1. Price 45 coins. Coins 0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item + " with " + c.progress_json);
    TestGame t(with_records("", c.progress_json));
    EXPECT_EQ(t->shop_label(c.item), c.label);
  }
}

struct Purchase {
  std::string name;
  std::string progress_json;
  std::vector<std::string> items;  // bought in this order
  long long coins;                 // afterwards
  // Purchases are made without opening the screen, so no intro line comes first.
  std::vector<std::string> said;   // one line per purchase
  std::vector<std::string> sounds;
  bool writes;  // whether progress.json is written at all
};

// Ownership is tested before the price: with 0 coins an owned item still answers "already owned"
// and not "Not enough coins". Having exactly the price is enough, 30 - 30 = 0. From 100 coins
// three lives leave 70, 40 and 10, and the fourth is refused because 10 is below 30.
TEST(ShopPurchases, OrderOfTestsCoinsChargesAndTheFile) {
  const std::vector<Purchase> cases = {
      {"exact coins", coins_json(30), {"extra_life"}, 0, {"Bought Extra Life. Coins 0."}, {"success"}, true},
      {"one short", coins_json(29), {"extra_life"}, 29, {"Not enough coins."}, {"fail"}, false},
      {"consumable again and again",
       coins_json(100),
       {"extra_life", "extra_life", "extra_life", "extra_life"},
       10,
       {"Bought Extra Life. Coins 70.", "Bought Extra Life. Coins 40.", "Bought Extra Life. Coins 10.",
        "Not enough coins."},
       {"success", "success", "success", "fail"},
       true},
      {"permanent once", coins_json(130), {"score_boost", "score_boost"}, 70,
       {"Bought Score Boost. Coins 70.", "Score Boost already owned."}, {"success", "fail"}, true},
      {"owned before poor", R"({"coins": 0, "owned": {"score_boost": true}})", {"score_boost"}, 0,
       {"Score Boost already owned."}, {"fail"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame t(with_records("", c.progress_json));
    forget_file(t, "progress.json");
    for (const auto& item : c.items) t->buy_item(item);
    EXPECT_EQ(t->progress["coins"], c.coins);
    EXPECT_EQ(spoken_texts(t), c.said);
    EXPECT_EQ(sound_names(t), c.sounds);
    if (c.writes) {
      EXPECT_EQ(disk_record(t, "progress.json"), t->progress);
    } else {
      // A refused purchase changes nothing, so it must not write the record either.
      EXPECT_FALSE(on_disk(t, "progress.json"));
    }
    EXPECT_FALSE(on_disk(t, "settings.json"));
  }
}

TEST(ShopPurchases, ChargesAndOwnershipLandOnDisk) {
  TestGame t(with_records("", R"({"coins": 200, "consumables": {"slow_cues": 2}, "note": "kept"})"));
  t->buy_item("slow_cues");
  t->buy_item("score_boost");
  const Document disk = disk_record(t, "progress.json");
  // 200 - 45 - 60 = 95. The charge is added to the two already there, and buying a consumable
  // leaves its ownership flag false. The unknown "note" has to survive the rewrite.
  EXPECT_EQ(disk["coins"], 95);
  EXPECT_EQ(disk["consumables"]["slow_cues"], 3);
  EXPECT_EQ(disk["owned"]["score_boost"], true);
  EXPECT_EQ(disk["owned"]["slow_cues"], false);
  EXPECT_EQ(disk["note"], "kept");
}

// A hand-edited file whose maps are something else reads as nothing owned
// and no charges; a purchase then starts those maps afresh instead of
// failing, and a count at the very top of the range does not wrap around.
TEST(ShopPurchases, BrokenMapsAndHugeCountsStillBuy) {
  TestGame t(with_records("", R"({"coins": 500, "owned": [1], "consumables": 5})"));
  t->buy_item("extra_life");
  t->buy_item("score_boost");
  Document disk = disk_record(t, "progress.json");
  // 500 - 30 - 60 = 410: both purchases go through although neither map could be read. The fresh
  // map lists all three consumables, with zero for those not bought.
  EXPECT_EQ(disk["coins"], 410);
  EXPECT_EQ(disk["consumables"], (Document{{"extra_life", 1}, {"slow_cues", 0}, {"hazard_shield", 0}}));
  EXPECT_EQ(disk["owned"]["score_boost"], true);

  TestGame huge(with_records("", R"({"coins": 100, "consumables": {"slow_cues": 9223372036854775807}})"));
  huge->buy_item("slow_cues");
  // The count stays at the largest 64-bit signed value, yet the price is still taken: 100 - 45 =
  // 55.
  EXPECT_EQ(disk_record(huge, "progress.json")["consumables"]["slow_cues"], 9223372036854775807LL);
  EXPECT_EQ(spoken_texts(huge), std::vector<std::string>{"Bought Slow Cues. Coins 55."});
}

TEST(ShopPurchases, AudioThemeSwitchesTheSoundsAndTheSetting) {
  TestGame t(with_records(R"({"audio_theme": "default"})", coins_json(25)));
  // One purchase writes two records, ownership to progress.json and the chosen theme to
  // settings.json. The theme has to be switched before the success sound is played, or that sound
  // would still come from the old set.
  t->buy_item("audio_theme");
  EXPECT_EQ(disk_record(t, "progress.json")["owned"]["audio_theme"], true);
  EXPECT_EQ(disk_record(t, "settings.json")["audio_theme"], "alternate");
  EXPECT_EQ(t->sound->theme(), "alternate");
  ASSERT_EQ(t.sounds.size(), 1u);
  EXPECT_EQ(t.sounds[0].resolved, "alternate_success");  // the new theme already
  EXPECT_EQ(spoken_texts(t), std::vector<std::string>{"Bought Audio Theme. Coins 0."});
  EXPECT_EQ(t->setting_label(SettingRow::AudioTheme), "Audio Theme Alternate");
}

// Something other than a file where progress.json goes: every save fails.
void block_record(const TestGame& t, const std::string& name) {
  // The file has to go first, since a directory cannot be created where a regular file of that
  // name exists.
  forget_file(t, name);
  std::filesystem::create_directory(t.root() / name);
}

// A purchase that cannot be saved keeps the shop's order of events (the
// sound and line of the purchase), then says it was not saved; the change
// stays in memory and the next save that works writes it.
TEST(ShopPurchases, APurchaseThatCannotBeSavedIsHeardAndKeptForTheNextSave) {
  TestGame t(with_records("", coins_json(1000)));
  // Done after the game has read its 1000 coins, so loading works and only the saves fail.
  block_record(t, "progress.json");
  run_screen(t, &Vantrel::shop_menu, {{SDLK_RETURN}});
  EXPECT_EQ(spoken_texts(t), (std::vector<std::string>{"Shop. Coins 1000.", "Bought Extra Life. Coins 970.",
                                                       "Could not save. The change holds until the game ends."}));
  EXPECT_FALSE(t.speech->spoken.back().interrupt);
  EXPECT_EQ(sound_names(t), (std::vector<std::string>{"success", "fail"}));
  EXPECT_EQ(t->progress["coins"], 970);

  // Removes the empty folder, so the next save has a free path again.
  std::filesystem::remove(t.root() / "progress.json");
  t->buy_item("extra_life");
  // Outside the screen's loop the report has to be asked for. The save just before it worked, so
  // it must add neither a line nor a sound, and the purchase stays last in both lists.
  t->tell_unsaved_change();
  EXPECT_EQ(spoken_texts(t).back(), "Bought Extra Life. Coins 940.");
  EXPECT_EQ(sound_names(t).back(), "success");
  // Two charges: the one held only in memory since the failed save, and the one just bought.
  EXPECT_EQ(disk_record(t, "progress.json")["consumables"]["extra_life"], 2);
}

// ---------------------------------------------------------------- the screen

TEST(ShopScreen, OpensWithItsMusicAndTheCoinCountOnly) {
  TestGame t(with_records("", coins_json(45)));
  run_screen(t, &Vantrel::shop_menu, {{SDLK_ESCAPE}});
  EXPECT_EQ(t.music_requests, std::vector<std::string>{"shop"});
  EXPECT_EQ(spoken_texts(t), std::vector<std::string>{"Shop. Coins 45."});
  EXPECT_TRUE(t.sounds.empty());
  EXPECT_TRUE(t->running);
  EXPECT_EQ(t.clock().frames, 1);
}

TEST(ShopScreen, WalksSixEntriesAndWraps) {
  TestGame t(with_records("", coins_json(45)));
  // Up wraps from "Extra Life" to "Back", S wraps forward again, and five more moves go through
  // the remaining items to "Back": seven moves, seven ticks. The coins are repeated with each
  // item, but not on "Back".
  run_screen(t, &Vantrel::shop_menu, {{SDLK_UP, SDLK_s, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN}, {SDLK_ESCAPE}});
  const std::vector<std::string> expected = {"Shop. Coins 45.",
                                             "Back",
                                             "Extra Life. Charges 0. Price 30 coins. Coins 45.",
                                             "Slow Cues. Charges 0. Price 45 coins. Coins 45.",
                                             "Score Boost. Price 60 coins. Coins 45.",
                                             "Hazard Shield. Charges 0. Price 75 coins. Coins 45.",
                                             "Audio Theme. Price 25 coins. Coins 45.",
                                             "Back"};
  EXPECT_EQ(spoken_texts(t), expected);
  EXPECT_EQ(sound_names(t), std::vector<std::string>(7, "tick"));
}

TEST(ShopScreen, AMoveThenEnterInOneFrameBuysTheNewEntry) {
  TestGame t(with_records("", coins_json(100)));
  // Each key acts on the cursor as the key before it left it. Down and Enter buy Slow Cues, 100 -
  // 45 = 55; Up and Space then buy Extra Life, 55 - 30 = 25. Space buys here, although it changes
  // nothing in the settings screen.
  run_screen(t, &Vantrel::shop_menu, {{SDLK_DOWN, SDLK_RETURN}, {SDLK_UP, SDLK_SPACE}, {SDLK_ESCAPE}});
  EXPECT_EQ(t->charges("slow_cues"), 1);
  EXPECT_EQ(t->charges("extra_life"), 1);
  EXPECT_EQ(disk_record(t, "progress.json")["coins"], 25);
}

TEST(ShopScreen, KeysThatDoNothingHere) {
  TestGame t(with_records("", coins_json(100)));
  forget_file(t, "progress.json");
  t.clock().at_frame(1, [] {
    for (SDL_Keycode key : {SDLK_LEFT, SDLK_RIGHT, SDLK_a, SDLK_d, SDLK_KP_ENTER, SDLK_TAB}) push_key(key);
    // A late echo from the settings screen's preview can still be in the queue when the shop is
    // open; it must not play anything here.
    push_echo();
    push_mouse_click();
  });
  keys_at(t, 2, {SDLK_ESCAPE});
  t.clock().max_frames = 10;
  t->shop_menu();
  EXPECT_EQ(t.clock().frames, 2);
  EXPECT_EQ(spoken_texts(t).size(), 1u);
  EXPECT_TRUE(t.sounds.empty());
  EXPECT_FALSE(on_disk(t, "progress.json"));
}

TEST(ShopScreen, HoldingEnterBuysOnce) {
  TestGame t(with_records("", coins_json(100)));
  t.clock().at_frame(1, [] {
    // 100 coins would pay for three lives, so if the repeats counted, the charges and the coins
    // would both show it.
    push_key(SDLK_RETURN);
    push_key(SDLK_RETURN, true);
    push_key(SDLK_RETURN, true);
  });
  keys_at(t, 2, {SDLK_ESCAPE});
  t->shop_menu();
  EXPECT_EQ(t->charges("extra_life"), 1);
  EXPECT_EQ(t->progress["coins"], 70);
}

TEST(ShopScreen, WaysOutDropTheRestOfTheirFrame) {
  // Escape, Enter on "Back" and Space on "Back" each leave at once. In the second batch Down would
  // wrap to "Extra Life" and Enter would buy it if the loop read on.
  for (const auto& keys : std::vector<std::vector<SDL_Keycode>>{
           {SDLK_ESCAPE, SDLK_RETURN}, {SDLK_UP, SDLK_RETURN, SDLK_DOWN, SDLK_RETURN},
           {SDLK_UP, SDLK_SPACE, SDLK_SPACE}}) {
    TestGame t(with_records("", coins_json(100)));
    forget_file(t, "progress.json");
    run_screen(t, &Vantrel::shop_menu, {keys});
    EXPECT_EQ(t.clock().frames, 1);
    EXPECT_TRUE(t->running);
    EXPECT_EQ(t->progress["coins"], 100);  // nothing bought after leaving
    // Unlike the settings screen, the shop does not save on leaving; only a purchase writes the
    // record.
    EXPECT_FALSE(on_disk(t, "progress.json"));
  }
  TestGame t(with_records("", coins_json(100)));
  t.clock().at_frame(1, [] {
    // Closing the window ends the game as well as the screen, and the Enter queued behind it must
    // not buy the first item.
    push_close();
    push_key(SDLK_RETURN);
  });
  t->shop_menu();
  EXPECT_FALSE(t->running);
  EXPECT_EQ(t->progress["coins"], 100);
}

}  // namespace
}  // namespace zelvane::testing
