// The braille display's pacing on a fake clock, and the whole game handing
// its texts to a display that records them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/braille_pager.hpp"
#include "testkit/test_game.hpp"

namespace zelvane::testing {
namespace {

using Windows = std::vector<std::u32string>;

Windows cut(std::u32string_view line, std::size_t cells) {
  Windows out;
  for (const BrailleSpan& span : braille_windows(line, cells)) out.emplace_back(line.substr(span.start, span.length));
  return out;
}

struct WindowCase {
  std::u32string line;
  std::size_t cells;
  Windows expected;
};

TEST(BrailleWindows, BreakAfterTheLastWholeWordThatFits) {
  const WindowCase cases[] = {
      // What a 40-cell display cuts after "earned".
      {U"Game over. Final score 40. Coins earned 4.", 40, {U"Game over. Final score 40. Coins earned", U"4."}},
      {U"Settings. Left and Right change values.", 39, {U"Settings. Left and Right change values."}},
      // A word that ends right at the display's edge stays whole there.
      {U"abcd efgh", 4, {U"abcd", U"efgh"}},
      // A word longer than the display is cut at its width; the next word
      // starts a window of its own.
      {U"abcdefghij xy", 4, {U"abcd", U"efgh", U"ij", U"xy"}},
      // The status line's runs of spaces stay inside a window, not at its ends.
      {U"Score 0   Lives 3   Time 12   Coins 0", 20, {U"Score 0   Lives 3", U"Time 12   Coins 0"}},
      // One cell per character, whatever the script.
      {U"ゲームオーバー", 3, {U"ゲーム", U"オーバ", U"ー"}},
      {U"", 40, {U""}},
      {U"      ", 2, {U""}},
      {U"a display of unknown width shows the line whole", 0,
       {U"a display of unknown width shows the line whole"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()).size());
    EXPECT_EQ(cut(c.line, c.cells), c.expected);
  }
}

// A pager on a 10-cell display, as the display thread runs it.
class Pager : public ::testing::Test {
 protected:
  Pager() { pager.set_cells(10); }
  // Every window of these tests is short: it is held the shortest time.
  static constexpr double kHold = BraillePager::kShortestHold;
  BraillePager pager;
};

TEST_F(Pager, InterruptingTextReplacesWhatIsShownAndDropsTheQueue) {
  pager.say(U"one", true, 0.0);
  pager.say(U"two", false, 0.1);
  pager.say(U"three", true, 0.2);
  EXPECT_EQ(pager.window(), U"three");
  EXPECT_FALSE(pager.next_deadline());
  pager.tick(100.0);
  pager.pan_forward(100.0);
  EXPECT_EQ(pager.window(), U"three");
}

TEST_F(Pager, QueuedTextFollowsAfterTheHold) {
  pager.say(U"first", true, 0.0);
  pager.say(U"second", false, 0.5);
  pager.say(U"third", false, 0.6);
  EXPECT_EQ(pager.window(), U"first");
  EXPECT_EQ(pager.next_deadline(), kHold);
  pager.tick(kHold - 0.01);
  EXPECT_EQ(pager.window(), U"first");
  pager.tick(kHold);
  EXPECT_EQ(pager.window(), U"second");
  pager.tick(2 * kHold);
  EXPECT_EQ(pager.window(), U"third");
  EXPECT_FALSE(pager.next_deadline());
}

TEST_F(Pager, QueuedTextShowsAtOnceWhenTheOneBeforeWasHeldLongEnough) {
  pager.say(U"first", true, 0.0);
  pager.say(U"second", false, kHold + 1.0);
  EXPECT_EQ(pager.window(), U"second");
}

TEST_F(Pager, PanKeysWalkALongLineAndForwardPastItsEndBringsTheQueuedText) {
  pager.say(U"Game over. Final score 0.", true, 0.0);
  pager.say(U"New record", false, 0.0);
  pager.pan_back(0.1);  // nothing before the first window
  EXPECT_EQ(pager.window(), U"Game over.");
  pager.pan_forward(1.0);
  EXPECT_EQ(pager.window(), U"Final");
  pager.pan_forward(2.0);
  EXPECT_EQ(pager.window(), U"score 0.");
  pager.pan_back(2.5);
  EXPECT_EQ(pager.window(), U"Final");
  pager.pan_forward(2.6);
  pager.pan_forward(2.7);
  EXPECT_EQ(pager.window(), U"New record");
}

TEST_F(Pager, EachPanHoldsTheWindowAgain) {
  pager.say(U"Game over. Final score 0.", true, 0.0);
  pager.say(U"New record", false, 0.0);
  pager.pan_forward(1.0);
  pager.tick(kHold + 0.1);  // a full hold after the pan, not after the text came
  EXPECT_EQ(pager.window(), U"Final");
  pager.tick(1.0 + kHold);  // the line's last window before the queued text
  EXPECT_EQ(pager.window(), U"score 0.");
  pager.tick(1.0 + 2 * kHold);
  EXPECT_EQ(pager.window(), U"New record");
}

// A said line longer than the display, with more said after it: each window
// is shown in turn for its reading time, in proportion to its cells, and
// only then the next line; a pan moves at once, and a key's answer
// (interrupting) replaces it all at once. Nothing waiting: the window stays.
TEST(BraillePacing, EveryWindowOfALongLineIsShownForItsReadingTime) {
  BraillePager pager;
  pager.set_cells(40);
  const std::u32string first = U"Game over. Final score 10. Coins earned";
  const double first_time = BraillePager::reading_time(first.size());
  const double second_time = BraillePager::reading_time(2);
  EXPECT_GT(first_time, BraillePager::kShortestHold);
  EXPECT_DOUBLE_EQ(second_time, BraillePager::kShortestHold);

  pager.say(U"Game over. Final score 10. Coins earned 1.", false, 0.0);
  pager.say(U"New high score 10.", false, 0.0);
  EXPECT_EQ(pager.window(), first);
  EXPECT_EQ(pager.next_deadline(), first_time);
  pager.tick(first_time - 0.01);
  EXPECT_EQ(pager.window(), first);
  pager.tick(first_time);
  EXPECT_EQ(pager.window(), U"1.");
  pager.tick(first_time + second_time - 0.01);
  EXPECT_EQ(pager.window(), U"1.");
  pager.tick(first_time + second_time);
  EXPECT_EQ(pager.window(), U"New high score 10.");

  // The status line, too, waits for the whole line.
  pager.say(U"Game over. Final score 10. Coins earned 1.", true, 100.0);
  pager.status(U"Score 10   Lives 0", 100.0);
  pager.tick(100.0 + first_time);
  EXPECT_EQ(pager.window(), U"1.");
  pager.tick(100.0 + first_time + second_time);
  EXPECT_EQ(pager.window(), U"Score 10   Lives 0");

  // Panning is at once; so is a key's answer.
  pager.say(U"Game over. Final score 10. Coins earned 1.", true, 200.0);
  pager.say(U"New high score 10.", false, 200.0);
  pager.pan_forward(200.1);
  EXPECT_EQ(pager.window(), U"1.");
  pager.pan_forward(200.2);
  EXPECT_EQ(pager.window(), U"New high score 10.");
  pager.say(U"Game over. Final score 10. Coins earned 1.", false, 200.3);
  pager.say(U"Quit", true, 200.4);
  EXPECT_EQ(pager.window(), U"Quit");

  // With nothing after it, a long line stays at its first window.
  pager.say(U"Game over. Final score 10. Coins earned 1.", true, 300.0);
  EXPECT_FALSE(pager.next_deadline());
  pager.tick(400.0);
  EXPECT_EQ(pager.window(), first);
  // A text queued later still finds the rest of the line before it.
  pager.say(U"Main Menu. Start Game.", false, 400.0);
  EXPECT_EQ(pager.window(), first);
  pager.tick(400.0);
  EXPECT_EQ(pager.window(), U"1.");
}

TEST_F(Pager, StatusShowsOnlyOnceNothingSaidIsWaiting) {
  pager.say(U"Game start", true, 0.0);
  pager.status(U"Score 0", 0.1);
  EXPECT_EQ(pager.window(), U"Game start");
  pager.tick(kHold);
  EXPECT_EQ(pager.window(), U"Score 0");
  // Shown, it follows each change at once.
  pager.status(U"Score 10", kHold + 0.5);
  EXPECT_EQ(pager.window(), U"Score 10");
  pager.say(U"Miss", true, kHold + 1.0);
  EXPECT_EQ(pager.window(), U"Miss");
}

TEST_F(Pager, StatusFromBeforeTheLastTextNeverReturns) {
  pager.status(U"Time 41", 0.0);
  pager.say(U"Game over", true, 0.1);
  pager.tick(100.0);
  pager.pan_forward(100.0);
  EXPECT_EQ(pager.window(), U"Game over");
}

TEST_F(Pager, StatusUpdateKeepsThePlaceOfTheWindowBeingRead) {
  pager.status(U"Score 0   Lives 3", 0.0);
  pager.pan_forward(0.5);
  EXPECT_EQ(pager.window(), U"Lives 3");
  pager.status(U"Score 0   Lives 2", 1.0);
  EXPECT_EQ(pager.window(), U"Lives 2");
}

TEST_F(Pager, ANewDisplayWidthStartsTheLineAgain) {
  pager.say(U"Game over. Final score 0.", true, 0.0);
  pager.pan_forward(0.5);
  pager.set_cells(40);
  EXPECT_EQ(pager.window(), U"Game over. Final score 0.");
}

TEST_F(Pager, QueueKeepsTheNewestTexts) {
  pager.say(U"shown", true, 0.0);
  const std::size_t queued = BraillePager::kQueueLimit + 4;
  for (std::size_t i = 0; i < queued; ++i) pager.say(std::u32string(1, U'a' + static_cast<char32_t>(i)), false, 0.0);
  pager.pan_forward(0.1);
  EXPECT_EQ(pager.window(), std::u32string(1, U'a' + 4));
  for (std::size_t i = 5; i < queued; ++i) pager.pan_forward(0.2);
  EXPECT_EQ(pager.window(), std::u32string(1, U'a' + static_cast<char32_t>(queued - 1)));
  EXPECT_FALSE(pager.next_deadline());
}

TEST(GameBraille, EveryLineReachesTheDisplayInOrderWithItsInterruptFlagSpeechOnOrOff) {
  for (const bool speech : {true, false}) {
    SCOPED_TRACE(speech);
    auto log = std::make_shared<BrailleLog>();
    GameOptions options = with_records(speech ? "" : R"({"speech": false})");
    options.braille_factory = recording_braille(log);
    TestGame t(options);
    t.clock().at_frame(1, [] { push_key(SDLK_DOWN); });
    t.clock().at_frame(2, [] { push_key(SDLK_ESCAPE); });
    t->run();
    // The introduction and the menu's entry follow each other whole; the
    // answer to Down cuts in, as the speech does.
    std::vector<std::string> shown;
    std::vector<bool> interrupts;
    for (const auto& [text, interrupt] : log->shown) {
      shown.push_back(text);
      interrupts.push_back(interrupt);
    }
    EXPECT_EQ(interrupts, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(shown, t.lines());
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(log->closes, 1);
  }
}

}  // namespace
}  // namespace zelvane::testing
