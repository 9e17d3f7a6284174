/*
 * Opens the instructions screen, directly or from the main menu, and checks what it says, which
 * keys leave it and what it leaves untouched. Input is scheduled by frame number beforehand,
 * because the call blocks while the screen is open; afterwards the tests read the recorded speech,
 * sounds, music requests and frame count.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/text_table.hpp"
#include "screens_fixture.hpp"

namespace zelvane::testing {
namespace {

// The English instructions, as the player must hear them.
std::string english_instructions() {
  const auto& lines = std::get<std::vector<std::string>>(english_texts().at("how_lines"));
  std::string joined;
  for (const auto& line : lines) joined += (joined.empty() ? "" : " ") + line;
  return joined;
}

TEST(HowToPlay, SpeaksTheSevenLinesAsOneUtteranceInTheCurrentLanguage) {
  for (const std::string language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    TestGame t(with_records(R"({"language": ")" + language + R"(", "music_track": 3})"));
    // With the file gone, finding it again at the end would mean the screen had saved.
    forget_file(t, "settings.json");
    keys_at(t, 1, {SDLK_ESCAPE});
    t->speaker->key_pressed();  // opened by Enter on the main menu
    t->how_to_play();
    ASSERT_EQ(t.speech->spoken.size(), 1u);
    EXPECT_EQ(t.speech->spoken[0].text, lookup_text(language, "how_lines"));
    EXPECT_TRUE(t.speech->spoken[0].interrupt);
    EXPECT_EQ(t.lines().back(), lookup_text(language, "how_lines"));  // one line on standard output
    EXPECT_EQ(t.music_requests, std::vector<std::string>{"zarid"});   // the chosen track
    EXPECT_TRUE(t.sounds.empty());
    EXPECT_FALSE(on_disk(t, "settings.json"));  // nothing saved
  }
  TestGame t;
  keys_at(t, 1, {SDLK_ESCAPE});
  t->how_to_play();
  // Compared with a join made in this file, so a wrong join in lookup_text cannot hide on both
  // sides.
  EXPECT_EQ(t.speech->spoken.at(0).text, english_instructions());
}

TEST(HowToPlay, EscapeEnterAndSpaceLeaveEverythingElseWaits) {
  for (SDL_Keycode leave : {SDLK_ESCAPE, SDLK_RETURN, SDLK_SPACE}) {
    SCOPED_TRACE(SDL_GetKeyName(leave));
    TestGame t;
    t.clock().at_frame(1, [] {
      // If one of these left the screen, the frame count below would be 1, not 2.
      for (SDL_Keycode key : {SDLK_LEFT, SDLK_UP, SDLK_DOWN, SDLK_KP_ENTER, SDLK_a, SDLK_TAB}) push_key(key);
      push_key_up(SDLK_ESCAPE);
      push_echo();
      push_mouse_click();
    });
    keys_at(t, 2, {leave});
    // Ends the loop if the leaving key is ignored, so the test fails instead of hanging.
    t.clock().max_frames = 10;
    t->how_to_play();
    EXPECT_EQ(t.clock().frames, 2);  // left in the frame that took the key
    EXPECT_TRUE(t->running);
    EXPECT_EQ(t.speech->spoken.size(), 1u);  // never repeated
    EXPECT_TRUE(t.sounds.empty());
  }
}

TEST(HowToPlay, AWindowCloseAfterTheLeavingKeyStillCounts) {
  TestGame t;
  t.clock().at_frame(1, [] {
    // The close is queued behind Escape in one frame, so running turns false only if events after
    // the leaving key are still read.
    push_key(SDLK_ESCAPE);
    push_close();
  });
  t->how_to_play();
  EXPECT_FALSE(t->running);
}

TEST(HowToPlay, FollowsALanguageChangedOnTheSettingsScreen) {
  TestGame t;
  keys_at(t, 1, {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN});                 // main menu: Settings
  keys_at(t, 2, {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_LEFT, SDLK_ESCAPE});  // Language back to "ja"
  keys_at(t, 3, {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN});      // main menu: How to Play
  keys_at(t, 4, {SDLK_ESCAPE});
  keys_at(t, 5, {SDLK_ESCAPE});  // main menu: quit
  t->run();
  EXPECT_EQ(disk_record(t, "settings.json")["language"], "ja");
  const auto spoken = spoken_texts(t);
  EXPECT_EQ(std::count(spoken.begin(), spoken.end(), lookup_text("ja", "how_lines")), 1);
  // The run ended through the quit key, not by running out of frames.
  EXPECT_FALSE(t.clock().hit_limit);
}

}  // namespace
}  // namespace zelvane::testing
