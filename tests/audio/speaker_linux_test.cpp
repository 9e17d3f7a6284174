#include <gtest/gtest.h>

#include <stdexcept>

#include "audio_fixture.hpp"
#include "audio/speaker.hpp"
#include "audio/speech_dispatcher.hpp"

namespace zelvane::testing {
namespace {

using Lines = std::vector<std::string>;

// The rate given, the rate kept, the whole part toward zero of (rate - 1) x
// 100 that the facility gets, and what speech-dispatcher is then told.
struct RateCase {
  double given;
  double kept;
  int percent;
  int speechd;
};

const RateCase kRates[] = {
    {0.1, 0.5, -50, -94}, {0.5, 0.5, -50, -94}, {0.6, 0.6, -40, -75}, {0.7, 0.7, -30, -56},
    {0.8, 0.8, -19, -36}, {0.9, 0.9, -9, -17},  {1.0, 1.0, 0, 0},     {1.1, 1.1, 10, 6},
    {1.2, 1.2, 19, 12},   {1.3, 1.3, 30, 18},   {1.4, 1.4, 39, 24},   {1.5, 1.5, 50, 31},
    {1.6, 1.6, 60, 37},   {1.7, 1.7, 70, 43},   {1.8, 1.8, 80, 49},   {1.9, 1.9, 89, 54},
    {2.0, 2.0, 100, 61},  {3.0, 2.0, 100, 61},
};

TEST(Speaker, RatesAreLimitedTruncatedAndConvertedForSpeechDispatcher) {
  auto log = std::make_shared<SpeechLog>();
  Speaker speaker(true, 1.0, recording_speech(log));
  Speaker without_facility(true, 1.0, SpeechFactory{});
  for (const auto& c : kRates) {
    SCOPED_TRACE(c.given);
    speaker.set_rate(c.given);
    without_facility.set_rate(c.given);
    EXPECT_DOUBLE_EQ(speaker.rate(), c.kept);
    EXPECT_DOUBLE_EQ(without_facility.rate(), c.kept);
    ASSERT_FALSE(log->rates.empty());
    EXPECT_EQ(log->rates.back(), c.percent);
    EXPECT_EQ(speechd_rate(c.percent), c.speechd);
  }
  EXPECT_EQ(log->rates.size(), std::size(kRates) + 1);  // the constructor's rate first
}

TEST(Speaker, ConstructorHandsItsRateToTheOutputs) {
  auto log = std::make_shared<SpeechLog>();
  Speaker speaker(true, 0.8, recording_speech(log));
  EXPECT_EQ(log->rates, std::vector<int>{-19});
}

TEST(Speaker, SpeechOffAtStartUpStaysSilentWhenTurnedOn) {
  StdoutCapture out;
  auto log = std::make_shared<SpeechLog>();
  Speaker speaker(false, 1.0, recording_speech(log));
  speaker.set_enabled(true);
  speaker.say("Speech On");
  speaker.close();
  EXPECT_FALSE(log->created);
  EXPECT_FALSE(speaker.has_output());
  EXPECT_TRUE(log->spoken.empty());
  EXPECT_EQ(log->closes, 0);
  EXPECT_EQ(out.lines(), Lines{"Speech On"});
}

TEST(Speaker, OffAndOnAgainSpeaksThroughTheSameFacility) {
  StdoutCapture out;
  auto log = std::make_shared<SpeechLog>();
  Speaker speaker(true, 1.0, recording_speech(log));
  speaker.key_pressed();
  speaker.say("one");
  speaker.set_enabled(false);
  speaker.say("two");
  speaker.set_rate(1.5);  // rates reach the facility while speech is off
  speaker.set_enabled(true);
  speaker.frame_ended();
  speaker.say("three");
  EXPECT_EQ(spoken_texts(*log), (Lines{"one", "three"}));
  EXPECT_TRUE(log->spoken[0].interrupt);
  EXPECT_FALSE(log->spoken[1].interrupt);
  EXPECT_EQ(log->rates.back(), 50);
  EXPECT_EQ(out.lines(), (Lines{"one", "two", "three"}));
}

// Only the first text of a key's answer cuts what the game is saying; the
// rest of the answer, up to the end of that frame, queues behind it, and so
// does every text the game says on its own.
TEST(Speaker, OnlyTheFirstTextAnsweringAKeyPressCuts) {
  StdoutCapture out;
  auto log = std::make_shared<SpeechLog>();
  Speaker speaker(true, 1.0, recording_speech(log));
  speaker.say("intro");         // start-up: no key yet
  speaker.say("menu entry");    // follows the intro whole
  speaker.key_pressed();
  speaker.say("selected");      // answers the key
  speaker.say("screen opens");  // the same key's answer goes on
  speaker.frame_ended();
  speaker.say("miss");          // a later frame, on the game's own
  speaker.say("game over");
  speaker.frame_ended();        // a frame without a key changes nothing
  speaker.say("menu entry");
  speaker.key_pressed();
  speaker.say("next entry");
  speaker.key_pressed();        // a second key in the same frame answers anew
  speaker.say("confirmation");
  speaker.say("row label");
  speaker.say_after("not saved");
  speaker.frame_ended();
  speaker.key_pressed();        // a key that says nothing itself and leaves:
  speaker.say("menu entry");    // the next screen's first text is its answer
  speaker.say("notice");
  // The text, whether it cuts, and whether it is passed on as part of a
  // key's answer (every text of the answer is, the first and the rest).
  struct Expected {
    std::string text;
    bool interrupt;
    bool answers_key;
  };
  const std::vector<Expected> expected = {
      {"intro", false, false},       {"menu entry", false, false}, {"selected", true, true},
      {"screen opens", false, true}, {"miss", false, false},       {"game over", false, false},
      {"menu entry", false, false},  {"next entry", true, true},   {"confirmation", true, true},
      {"row label", false, true},    {"not saved", false, true},   {"menu entry", true, true},
      {"notice", false, true}};
  ASSERT_EQ(log->spoken.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].text + " at " + std::to_string(i));
    EXPECT_EQ(log->spoken[i].text, expected[i].text);
    EXPECT_EQ(log->spoken[i].interrupt, expected[i].interrupt);
    EXPECT_EQ(log->spoken[i].answers_key, expected[i].answers_key);
  }
  EXPECT_EQ(out.lines().size(), expected.size());
}

// Going behind another window is passed on once per change, whether speech
// is on or not; without a facility it is only remembered.
TEST(Speaker, FocusChangesReachTheFacilityOncePerChange) {
  auto log = std::make_shared<SpeechLog>();
  Speaker speaker(true, 1.0, recording_speech(log));
  Speaker without_facility(true, 1.0, SpeechFactory{});
  speaker.set_enabled(false);
  for (const bool in_front : {false, false, true, true, false}) {
    speaker.set_in_front(in_front);
    without_facility.set_in_front(in_front);
  }
  EXPECT_EQ(log->in_front, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(speaker.in_front());
  EXPECT_FALSE(without_facility.in_front());
}

// A facility that fails in every way: the line is still written and
// brailled, and nothing it throws reaches the game.
class FailingFacility : public SpeechFacility {
 public:
  void speak(const std::string&, bool, bool) override { throw std::runtime_error("service gone"); }
  void set_rate(int) override { throw std::runtime_error("rate refused"); }
  void set_language(const std::string&) override { throw std::runtime_error("no voice"); }
  void set_in_front(bool) override { throw std::runtime_error("no focus"); }
  void close() override { throw std::runtime_error("close failed"); }
};

TEST(Speaker, FailingOutputsDoNotKeepTheOthersFromBeingServed) {
  StdoutCapture out;
  auto braille = std::make_shared<BrailleLog>();
  Speaker speaker(true, 1.0, [] { return std::make_unique<FailingFacility>(); });
  speaker.attach_braille(recording_braille(braille)(nullptr));
  ASSERT_TRUE(speaker.has_output());
  speaker.set_rate(0.7);
  speaker.set_language("hy");
  speaker.set_in_front(false);
  speaker.say("still written");
  speaker.close();
  EXPECT_DOUBLE_EQ(speaker.rate(), 0.7);
  EXPECT_EQ(out.lines(), Lines{"still written"});
  ASSERT_EQ(braille->shown.size(), 1u);
  EXPECT_EQ(braille->shown[0].first, "still written");
  EXPECT_EQ(braille->closes, 1);
}

TEST(Speaker, FactoryThatFailsLeavesNoOutputAndNoMessage) {
  StdoutCapture out;
  Speaker throwing(true, 1.0, []() -> std::unique_ptr<SpeechFacility> { throw std::runtime_error("no bus"); });
  Speaker missing(true, 1.0, [] { return std::unique_ptr<SpeechFacility>(); });
  EXPECT_FALSE(throwing.has_output());
  EXPECT_FALSE(missing.has_output());
  throwing.say("a");
  missing.say("b");
  throwing.close();
  EXPECT_EQ(out.lines(), (Lines{"a", "b"}));
}

}  // namespace
}  // namespace zelvane::testing
