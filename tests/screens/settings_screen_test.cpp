/*
 * Checks the settings menu at three depths: the label a row reads out, one change made directly on
 * the game, and the whole screen driven by keys on a scripted clock. Label and change tests are
 * tables in which each case builds its own game from record texts, so nothing carries over between
 * cases. Screen tests queue their key batches first and then enter the menu, which blocks until a
 * key, a window close or the clock's limit ends it. The stereo echo tests alone depend on real
 * time, because the echo comes from an SDL timer as an event.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app/text_table.hpp"
#include "records/settings.hpp"
#include "screens_fixture.hpp"

namespace zelvane::testing {
namespace {

// Ownership lives in the progress record, not in the settings, so this text always goes in as the
// second argument of with_records.
const char* const OWNS_THEME = R"({"owned": {"audio_theme": true}})";

// ---------------------------------------------------------------- labels

struct LabelCase {
  std::string settings_json;
  std::string progress_json;
  // The row is asked for directly, with no screen open, so a label depends on the two records and
  // not on where a cursor stands.
  SettingRow item;
  std::string label;
};

TEST(SettingsLabels, EveryEntryReadsAsTheGameShowsIt) {
  const std::vector<LabelCase> cases = {
      {"", "", SettingRow::MasterVolume, "Master Volume 80 percent"},
      {"", "", SettingRow::Speech, "Speech On"},
      {"", "", SettingRow::SpeechSpeed, "Speech Speed 100 percent"},
      {"", "", SettingRow::Language, "Language English (en)"},
      {"", "", SettingRow::Difficulty, "Difficulty Normal"},
      {"", "", SettingRow::HardWorld, "Hard World Off"},
      {"", "", SettingRow::StereoWidth, "Stereo Width 100 percent"},
      {"", "", SettingRow::MusicVolume, "Music Volume 45 percent"},
      {"", "", SettingRow::Music, "Music On"},
      {"", "", SettingRow::MusicTrack, "Music Track 1 of 6. Pulse Menu"},
      {"", "", SettingRow::AudioTheme, "Audio Theme Locked. Audio Theme Price 25 coins"},
      {"", "", SettingRow::Back, "Back"},
      // Hand-edited values are shown as stored; percentages round half to even.
      {R"({"master_volume": 5.0})", "", SettingRow::MasterVolume, "Master Volume 500 percent"},
      {R"({"master_volume": 0.125})", "", SettingRow::MasterVolume, "Master Volume 12 percent"},
      {R"({"stereo_width": 0.375})", "", SettingRow::StereoWidth, "Stereo Width 38 percent"},
      {R"({"music_volume": 0})", "", SettingRow::MusicVolume, "Music Volume 0 percent"},
      {R"({"speech": false, "hard_world": 1})", "", SettingRow::Speech, "Speech Off"},
      {R"({"hard_world": "yes"})", "", SettingRow::HardWorld, "Hard World On"},
      {R"({"music_enabled": 0})", "", SettingRow::Music, "Music Off"},
      {R"({"difficulty": "Hard"})", "", SettingRow::Difficulty, "Difficulty Hard"},
      {R"({"music_track": true})", "", SettingRow::MusicTrack, "Music Track 2 of 6. Soft Loop"},
      {R"({"music_track": 5})", "", SettingRow::MusicTrack, "Music Track 6 of 6. Island Loop"},
      // The theme is locked until bought, whatever the record says.
      {R"({"audio_theme": "alternate"})", "", SettingRow::AudioTheme, "Audio Theme Locked. Audio Theme Price 25 coins"},
      {R"({"audio_theme": "alternate"})", OWNS_THEME, SettingRow::AudioTheme, "Audio Theme Alternate"},
      {"", OWNS_THEME, SettingRow::AudioTheme, "Audio Theme Default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " with " + c.settings_json + " " + c.progress_json);
    TestGame t(with_records(c.settings_json, c.progress_json));
    const std::string label = t->setting_label(c.item);
    EXPECT_EQ(label, c.label);
    // A label may hold a full stop inside, as in the locked theme row, but must not end with one.
    EXPECT_NE(label.back(), '.');
  }
}

// The expected text is put together from the same table the game reads, so a reworded translation
// does not break the test. What is fixed is the order of the parts, the code in brackets, and that
// the difficulty value stays "Normal" inside a Russian row.
TEST(SettingsLabels, LanguageNamesItselfInItsOwnTable) {
  TestGame t(with_records(R"({"language": "ru"})"));
  EXPECT_EQ(t->setting_label(SettingRow::Language),
            lookup_text("ru", "language") + " " + lookup_text("ru", "language_name") + " (ru)");
  EXPECT_EQ(t->setting_label(SettingRow::Difficulty), lookup_text("ru", "difficulty") + " Normal");
}

// A screen reader that speaks for the game keeps its player's own rate: the
// speed row says so while it speaks, and reads as before once the game's own
// voice (which takes the setting) speaks again.
TEST(SettingsLabels, SpeechSpeedSaysWhenTheScreenReadersOwnRateHolds) {
  TestGame t(with_records(R"({"speech_rate": 1.5})"));
  // The flag is flipped on a running game and the label is read again with nothing in between, so
  // the row has to ask the voice each time instead of keeping an earlier answer.
  t.speech->follows_rate = false;
  EXPECT_EQ(t->setting_label(SettingRow::SpeechSpeed),
            "Speech Speed 150 percent. Your screen reader's own speed is used");
  t.speech->follows_rate = true;
  EXPECT_EQ(t->setting_label(SettingRow::SpeechSpeed), "Speech Speed 150 percent");

  TestGame russian(with_records(R"({"language": "ru"})"));
  russian.speech->follows_rate = false;
  // Russian sets a space before the percent sign, so the number's format has to follow the
  // language as well as the words around it.
  EXPECT_EQ(russian->setting_label(SettingRow::SpeechSpeed),
            lookup_text("ru", "speech_rate") + " 100 %. " + lookup_text("ru", "screen_reader_rate"));
}

// ---------------------------------------------------------------- changes

struct ChangeCase {
  std::string name;
  std::string settings_json;
  std::string progress_json;
  SettingRow item;
  // The direction of the step. For a row with two states either sign flips it, which is why
  // "speech on by Left" and "hard world on" both get there with -1.
  int delta;
  // The key in the settings record that this row is expected to write.
  std::string field;
  Document value;                    // the field afterwards, type included
  std::vector<std::string> sounds;   // in order
  // The default does nothing, so cases without further checks can leave it out and the loop can
  // call it unconditionally; an empty std::function would throw when called.
  std::function<void(TestGame&)> check = [](TestGame&) {};
};

// Numbers are clamped and choices wrap. A master volume of 5 ends at 1.0 in either direction,
// since 5 - 0.1 is still above the top. Track 0 stepped back gives 5, and track 5 stepped on gives
// 0. A stored true counts as 1, so one step on gives the integer 2. A locked theme plays "fail"
// and keeps "default".
std::vector<ChangeCase> change_cases() {
  return {
      {"volume down", "", "", SettingRow::MasterVolume, -1, "master_volume", 0.7, {"tick"},
       [](TestGame& t) {
         EXPECT_DOUBLE_EQ(t->sound->volume(), 0.7);
         // The tick already sounds at the new volume.
         EXPECT_DOUBLE_EQ(t.sounds.at(0).left, 0.7);
       }},
      {"volume floor", R"({"master_volume": 0.1})", "", SettingRow::MasterVolume, -1, "master_volume", 0.1, {"tick"}},
      {"volume ceiling", "", "", SettingRow::MasterVolume, +1, "master_volume", 0.9, {"tick"}},
      {"volume 5 back down", R"({"master_volume": 5})", "", SettingRow::MasterVolume, -1, "master_volume", 1.0, {"tick"}},
      {"volume 5 up", R"({"master_volume": 5.0})", "", SettingRow::MasterVolume, +1, "master_volume", 1.0, {"tick"}},
      {"speech off", "", "", SettingRow::Speech, +1, "speech", false, {},
       [](TestGame& t) { EXPECT_FALSE(t->speaker->enabled()); }},
      {"speech on by Left", R"({"speech": 0})", "", SettingRow::Speech, -1, "speech", true, {},
       [](TestGame& t) { EXPECT_TRUE(t->speaker->enabled()); }},
      {"rate up", "", "", SettingRow::SpeechSpeed, +1, "speech_rate", 1.1, {},
       [](TestGame& t) { EXPECT_DOUBLE_EQ(t->speaker->rate(), 1.1); }},
      {"rate ceiling", R"({"speech_rate": 2.0})", "", SettingRow::SpeechSpeed, +1, "speech_rate", 2.0, {}},
      {"rate floor", R"({"speech_rate": 0.5})", "", SettingRow::SpeechSpeed, -1, "speech_rate", 0.5, {}},
      {"language on", "", "", SettingRow::Language, +1, "language", "hy", {"tick"}},
      {"language wraps back", "", "", SettingRow::Language, -1, "language", "ja", {"tick"}},
      {"language wraps on", R"({"language": "ja"})", "", SettingRow::Language, +1, "language", "en", {"tick"}},
      {"difficulty on", "", "", SettingRow::Difficulty, +1, "difficulty", "Hard", {"tick"}},
      {"difficulty wraps on", R"({"difficulty": "Hard"})", "", SettingRow::Difficulty, +1, "difficulty", "Easy", {"tick"}},
      {"difficulty wraps back", R"({"difficulty": "Easy"})", "", SettingRow::Difficulty, -1, "difficulty", "Hard", {"tick"}},
      {"hard world on", "", "", SettingRow::HardWorld, -1, "hard_world", true, {"hazard"}},
      {"hard world off", R"({"hard_world": true})", "", SettingRow::HardWorld, +1, "hard_world", false, {"success"}},
      {"width down", "", "", SettingRow::StereoWidth, -1, "stereo_width", 0.9, {"target"},
       [](TestGame& t) {
         // The sound player must hold the new width as well as the record, because the preview
         // that follows is meant to be heard at that width.
         EXPECT_DOUBLE_EQ(t->sound->stereo_width(), 0.9);
         EXPECT_EQ(t.sounds.at(0).pan, -1.0);
       }},
      {"width floor", R"({"stereo_width": 0.2})", "", SettingRow::StereoWidth, -1, "stereo_width", 0.2, {"target"}},
      {"music volume up", "", "", SettingRow::MusicVolume, +1, "music_volume", 0.55, {},
       [](TestGame& t) { EXPECT_DOUBLE_EQ(t->music->volume(), 0.55); }},
      {"music volume to silence", R"({"music_volume": 0.0})", "", SettingRow::MusicVolume, -1, "music_volume", 0.0, {}},
      {"music off", "", "", SettingRow::Music, +1, "music_enabled", false, {},
       [](TestGame& t) {
         EXPECT_FALSE(t->music->enabled());
         // No screen was opened here, so the list holds only what the change itself asked for;
         // switching music off must not request a track.
         EXPECT_TRUE(t.music_requests.empty());
       }},
      {"music on plays the screen's music", R"({"music_enabled": false})", "", SettingRow::Music, +1, "music_enabled", true,
       {},
       [](TestGame& t) {
         // Switching music on has to start something at once, since nothing was playing; with the
         // first track chosen, that is the request named "settings".
         EXPECT_TRUE(t->music->enabled());
         EXPECT_EQ(t.music_requests, std::vector<std::string>{"settings"});
       }},
      {"track on", "", "", SettingRow::MusicTrack, +1, "music_track", 1, {},
       [](TestGame& t) { EXPECT_EQ(t.music_requests, std::vector<std::string>{"shop"}); }},
      {"track wraps back", "", "", SettingRow::MusicTrack, -1, "music_track", 5, {},
       [](TestGame& t) { EXPECT_EQ(t.music_requests, std::vector<std::string>{"island"}); }},
      {"track wraps on", R"({"music_track": 5})", "", SettingRow::MusicTrack, +1, "music_track", 0, {}},
      {"track true is the second", R"({"music_track": true})", "", SettingRow::MusicTrack, +1, "music_track", 2, {}},
      {"track with music off", R"({"music_enabled": false})", "", SettingRow::MusicTrack, +1, "music_track", 1, {},
       [](TestGame& t) { EXPECT_TRUE(t.music_requests.empty()); }},
      {"theme locked", "", "", SettingRow::AudioTheme, +1, "audio_theme", "default", {"fail"},
       [](TestGame& t) { EXPECT_EQ(t->sound->theme(), "default"); }},
      {"theme switched on", R"({"stereo_width": 0.5})", OWNS_THEME, SettingRow::AudioTheme, +1, "audio_theme",
       "alternate", {"target"},
       [](TestGame& t) {
         EXPECT_EQ(t->sound->theme(), "alternate");
         const PlayedSound& preview = t.sounds.at(0);
         EXPECT_EQ(preview.resolved, "alternate_target");  // in the new theme
         // The pan is recorded as it was asked for, before the width is applied. The width enters
         // only in the channel levels: 0.7 * 0.5 = 0.35 is taken off the far side, which leaves
         // 0.8 * 0.65 = 0.52 on the right.
         EXPECT_EQ(preview.pan, -0.7);
         EXPECT_DOUBLE_EQ(preview.right, 0.8 * (1.0 - 0.35));  // -0.7 of the width 0.5
       }},
      {"theme switched off", R"({"audio_theme": "alternate"})", OWNS_THEME, SettingRow::AudioTheme, -1, "audio_theme",
       "default", {"target"},
       [](TestGame& t) { EXPECT_EQ(t->sound->theme(), "default"); }},
  };
}

// Runs every case without the screen's loop. Width and theme previews therefore list a single
// "target": the echo that answers them arrives as an SDL event, and nothing here takes events.
TEST(SettingsChanges, EachEntryStepsTellsSoundsAndSaves) {
  for (const auto& c : change_cases()) {
    SCOPED_TRACE(c.name);
    TestGame t(with_records(c.settings_json, c.progress_json));
    forget_file(t, "settings.json");  // so the change itself must write it
    t->change_setting(c.item, c.delta);
    const Document& value = t->settings[c.field];
    EXPECT_EQ(value, c.value);
    // The type is compared on its own so that a number that turned from integer to floating point,
    // or a flag that turned into a number, is caught even where the two values compare equal.
    EXPECT_EQ(value.type(), c.value.type()) << value.dump();
    EXPECT_EQ(sound_names(t), c.sounds);
    // Written at once, also when nothing changed.
    EXPECT_EQ(disk_record(t, "settings.json"), t->settings);
    c.check(t);
  }
}

// Adding 0.1 again and again in binary drifts away from the short decimals, and the vectors are
// compared exactly, so each step has to be rounded before it is stored. From 0.45 the sixth step
// would reach 1.05 and is clamped to 1.0; the way down then starts from 1.0, giving 0.9 and not
// 0.85.
TEST(SettingsChanges, MusicVolumeStepsLandOnTwoDecimals) {
  TestGame t;
  std::vector<double> up, down;
  for (int i = 0; i < 7; ++i) {
    t->change_setting(SettingRow::MusicVolume, +1);
    up.push_back(t->settings["music_volume"].get<double>());
  }
  for (int i = 0; i < 3; ++i) {
    t->change_setting(SettingRow::MusicVolume, -1);
    down.push_back(t->settings["music_volume"].get<double>());
  }
  EXPECT_EQ(up, (std::vector<double>{0.55, 0.65, 0.75, 0.85, 0.95, 1.0, 1.0}));
  EXPECT_EQ(down, (std::vector<double>{0.9, 0.8, 0.7}));
  EXPECT_EQ(t->setting_label(SettingRow::MusicVolume), "Music Volume 70 percent");
}

// The starting record holds only a key the game does not know. The written text shows that missing
// settings are filled in with defaults in a fixed order, that the unknown key is kept after them,
// that whole floating point values keep their ".0", and that no newline follows the last brace.
TEST(SettingsChanges, FileHasTheRecordsExactForm) {
  TestGame t(with_records(R"({"extra": [1, 2]})"));
  t->change_setting(SettingRow::MasterVolume, -1);
  EXPECT_EQ(t.read_file("settings.json"),
            "{\n"
            "  \"master_volume\": 0.7,\n"
            "  \"speech\": true,\n"
            "  \"difficulty\": \"Normal\",\n"
            "  \"stereo_width\": 1.0,\n"
            "  \"language\": \"en\",\n"
            "  \"music_volume\": 0.45,\n"
            "  \"music_enabled\": true,\n"
            "  \"music_track\": 0,\n"
            "  \"audio_theme\": \"default\",\n"
            "  \"speech_rate\": 1.0,\n"
            "  \"hard_world\": false,\n"
            "  \"extra\": [\n"
            "    1,\n"
            "    2\n"
            "  ]\n"
            "}");
}

TEST(SettingsChanges, LanguageSwitchConfirmsInTheNewLanguage) {
  TestGame t;
  // The setting, the voice and the text table must all have switched before the confirmation is
  // spoken, or it would come out in the old language or in the old voice.
  t->set_language("ru");
  EXPECT_EQ(t->settings["language"], "ru");
  EXPECT_EQ(disk_record(t, "settings.json")["language"], "ru");
  EXPECT_EQ(sound_names(t), std::vector<std::string>{"tick"});
  EXPECT_EQ(t.speech->languages.back(), "ru");  // the voice follows
  EXPECT_EQ(spoken_texts(t).back(),
            lookup_text("ru", "language_name") + ". " + lookup_text("ru", "language") + ".");
  t->set_language("en");
  EXPECT_EQ(spoken_texts(t).back(), "English. Language.");
  EXPECT_EQ(t.speech->languages.back(), "en");
}

// ---------------------------------------------------------------- the screen

TEST(SettingsScreen, OpensWithItsMusicAndIntroOnly) {
  TestGame t;
  run_screen(t, &Vantrel::settings_menu, {{SDLK_ESCAPE}});
  EXPECT_EQ(t.music_requests, std::vector<std::string>{"settings"});
  EXPECT_EQ(spoken_texts(t), std::vector<std::string>{"Settings. Left and Right change values."});
  // Neither opening nor leaving makes a sound of its own, so a sound heard in the other screen
  // tests belongs to a key.
  EXPECT_TRUE(t.sounds.empty());
  EXPECT_TRUE(t->running);
  // Shows that Escape ended the loop; had the key been ignored, the scripted clock would have
  // ended it instead and the checks above could still have passed.
  EXPECT_FALSE(t.clock().hit_limit);
}

TEST(SettingsScreen, WalksTwelveEntriesInOrderAndWraps) {
  TestGame t;
  // The cursor starts on "Master Volume", but only the intro is spoken there. Eleven presses reach
  // "Back", the twelfth wraps to "Master Volume", and W then wraps the other way. That makes 13
  // moves and 13 ticks, all handled in a single frame.
  std::vector<SDL_Keycode> downs(12, SDLK_DOWN);
  downs.push_back(SDLK_w);  // back from "Master Volume" to "Back"
  run_screen(t, &Vantrel::settings_menu, {downs, {SDLK_ESCAPE}});
  const std::vector<std::string> expected = {
      "Settings. Left and Right change values.", "Speech On", "Speech Speed 100 percent",
      "Language English (en)", "Difficulty Normal", "Hard World Off", "Stereo Width 100 percent",
      "Music Volume 45 percent", "Music On", "Music Track 1 of 6. Pulse Menu",
      "Audio Theme Locked. Audio Theme Price 25 coins", "Back", "Master Volume 80 percent", "Back"};
  EXPECT_EQ(spoken_texts(t), expected);
  EXPECT_EQ(sound_names(t), std::vector<std::string>(13, "tick"));
}

TEST(SettingsScreen, KeysThatChangeAndKeysThatDoNot) {
  struct KeyCase {
    SDL_Keycode key;
    bool repeat;
    double volume;  // master volume afterwards, from 0.8
  };
  // Enter steps forward like Right, while Space and the keypad's Enter do nothing on a value row.
  // Repeats are ignored, so holding a key does not run the volume along.
  const std::vector<KeyCase> cases = {
      {SDLK_LEFT, false, 0.7}, {SDLK_a, false, 0.7},       {SDLK_RIGHT, false, 0.9},
      {SDLK_d, false, 0.9},    {SDLK_RETURN, false, 0.9},  {SDLK_SPACE, false, 0.8},
      {SDLK_KP_ENTER, false, 0.8}, {SDLK_RIGHT, true, 0.8},  // a held key's repeat
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.key) + std::string(c.repeat ? " repeat" : ""));
    TestGame t;
    t.clock().at_frame(1, [c] { push_key(c.key, c.repeat); });
    t.clock().at_frame(2, [] { push_key(SDLK_ESCAPE); });
    t->settings_menu();
    EXPECT_DOUBLE_EQ(t->settings["master_volume"].get<double>(), c.volume);
    const auto spoken = spoken_texts(t);
    // A key that works adds exactly one line, the row's new label, after the intro; a key that
    // does not must leave both speech and sound untouched.
    if (c.volume != 0.8) {
      ASSERT_EQ(spoken.size(), 2u);
      EXPECT_EQ(spoken[1], t->setting_label(SettingRow::MasterVolume));
    } else {
      EXPECT_EQ(spoken.size(), 1u);
      EXPECT_TRUE(t.sounds.empty());
    }
  }
}

TEST(SettingsScreen, EveryChangeIsOnDiskAtOnceAndLeavingSavesAgain) {
  TestGame t;
  std::vector<Document> seen;
  // Called at the start of a later frame, so it sees the file as the previous frame's key left it
  // while the screen is still open.
  auto look = [&] { seen.push_back(disk_record(t, "settings.json")); };
  keys_at(t, 1, {SDLK_LEFT});
  t.clock().at_frame(2, [&] {
    look();
    push_key(SDLK_LEFT);
  });
  t.clock().at_frame(3, [&] {
    look();
    // With the file gone, only a save made on leaving can bring it back for the last check.
    forget_file(t, "settings.json");
    push_key(SDLK_ESCAPE);
  });
  t->settings_menu();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["master_volume"], 0.7);
  EXPECT_EQ(seen[1]["master_volume"], 0.6);
  EXPECT_EQ(disk_record(t, "settings.json"), t->settings);  // Escape saved once more
}

// Each change that cannot be saved is followed by the line that says so and
// the "fail" sound; the setting holds in memory. Leaving saves the same
// record again, which tells the player nothing new.
TEST(SettingsScreen, AChangeThatCannotBeSavedIsHeardAfterItsLabel) {
  TestGame t;
  // A folder under the record's name makes each write fail. It is created after the game has
  // loaded its settings, so only saving is affected.
  std::filesystem::create_directory(t.root() / "settings.json");
  run_screen(t, &Vantrel::settings_menu, {{SDLK_LEFT}, {SDLK_ESCAPE}});
  const std::vector<std::string> said = spoken_texts(t);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[1], t->setting_label(SettingRow::MasterVolume));
  EXPECT_EQ(said[2], "Could not save. The change holds until the game ends.");
  // The failure line must wait its turn; if it interrupted, the player would lose the new label
  // that was just being spoken.
  EXPECT_FALSE(t.speech->spoken.back().interrupt);
  EXPECT_EQ(sound_names(t).back(), "fail");
  EXPECT_EQ(t->settings["master_volume"], 0.7);
}

TEST(SettingsScreen, BackLeavesAndSavesWithEveryChangeKeyButSpace) {
  for (SDL_Keycode key : {SDLK_LEFT, SDLK_a, SDLK_RIGHT, SDLK_d, SDLK_RETURN}) {
    SCOPED_TRACE(SDL_GetKeyName(key));
    TestGame t;
    // Up from the first row wraps to "Back", and the second key of the same batch then acts on it.
    // No Escape follows, so the frame count shows that this key left the screen.
    run_screen(t, &Vantrel::settings_menu, {{SDLK_UP, key}});
    EXPECT_EQ(t.clock().frames, 1);  // left in the frame that took the key
    EXPECT_EQ(disk_record(t, "settings.json"), t->settings);
    // A change key pressed on "Back" must leave the values alone; what is saved is the plain set
    // of defaults.
    EXPECT_EQ(t->settings, Document(DEFAULT_SETTINGS));
  }
  TestGame t;
  // Space on "Back" neither leaves nor saves. The missing file in frame 2 shows that, and that
  // moving the cursor writes nothing; Escape then has to end the screen.
  keys_at(t, 1, {SDLK_UP, SDLK_SPACE});
  t.clock().at_frame(2, [&] {
    EXPECT_FALSE(on_disk(t, "settings.json"));
    push_key(SDLK_ESCAPE);
  });
  t->settings_menu();
  EXPECT_EQ(t.clock().frames, 2);
}

TEST(SettingsScreen, WindowCloseLeavesWithoutTheFinalSave) {
  TestGame t;
  keys_at(t, 1, {SDLK_RIGHT});
  t.clock().at_frame(2, [&] {
    EXPECT_EQ(disk_record(t, "settings.json")["master_volume"], 0.9);  // the change's own save
    forget_file(t, "settings.json");
    push_close();
    // Queued behind the close in the same frame. If it were still handled, the volume would go
    // from 0.9 to 1.0 and the file removed above would be written again.
    push_key(SDLK_RIGHT);
  });
  t->settings_menu();
  EXPECT_FALSE(t->running);
  EXPECT_FALSE(on_disk(t, "settings.json"));
  EXPECT_EQ(t->settings["master_volume"], 0.9);  // nothing after the close was handled
}

TEST(SettingsScreen, EscapeDropsTheRestOfItsFrame) {
  TestGame t;
  // Left comes after Escape in one batch and would give 0.7 if it were handled; the save on
  // leaving must therefore hold the untouched 0.8.
  run_screen(t, &Vantrel::settings_menu, {{SDLK_ESCAPE, SDLK_LEFT}});
  EXPECT_EQ(t->settings["master_volume"], 0.8);
  EXPECT_EQ(disk_record(t, "settings.json"), Document(DEFAULT_SETTINGS));
}

TEST(SettingsScreen, LanguageSwitchSpeaksConfirmationThenLabel) {
  TestGame t;
  run_screen(t, &Vantrel::settings_menu, {{SDLK_DOWN, SDLK_DOWN, SDLK_DOWN}, {SDLK_RIGHT}, {SDLK_LEFT}, {SDLK_ESCAPE}});
  const auto spoken = spoken_texts(t);
  // The intro, three labels on the way down to "Language", then a confirmation and a label for
  // each of the two switches: 1 + 3 + 2 + 2 = 8. The indices below rely on this count.
  ASSERT_EQ(spoken.size(), 8u);
  EXPECT_EQ(spoken[4], lookup_text("hy", "language_name") + ". " + lookup_text("hy", "language") + ".");
  EXPECT_EQ(spoken[5],
            lookup_text("hy", "language") + " " + lookup_text("hy", "language_value",
                                                              {{"name", lookup_text("hy", "language_name")},
                                                               {"code", std::string("hy")}}));
  EXPECT_EQ(spoken[6], "English. Language.");
  EXPECT_EQ(spoken[7], "Language English (en)");
  // Each key's confirmation cuts what was said before it; the label of the
  // same key follows it, so both are heard whole.
  const auto& said = t.speech->spoken;
  EXPECT_EQ((std::vector<bool>{said[4].interrupt, said[5].interrupt, said[6].interrupt, said[7].interrupt}),
            (std::vector<bool>{true, false, true, false}));
  // Standard output carries both, confirmation first.
  const auto lines = t.lines();
  // Guards the iterator arithmetic below, which would step before the beginning if fewer than two
  // lines had been printed.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{"English. Language.", "Language English (en)"}));
  EXPECT_EQ(t.speech->languages.back(), "en");
  EXPECT_EQ(disk_record(t, "settings.json")["language"], "en");
}

// Waits, polling the event queue, for the one-shot timer's echo; gives up
// after limit_ms. Returns the tick count at which it was taken.
std::optional<Uint64> wait_for_echo(Uint64 limit_ms) {
  const Uint64 start = SDL_GetTicks64();
  SDL_Event event;
  while (SDL_GetTicks64() - start < limit_ms) {
    // Gathers pending input into the queue first, because SDL_PeepEvents looks only at what is
    // already there.
    SDL_PumpEvents();
    // Both ends of the type range are the echo's, so this takes at most one echo off the queue and
    // leaves other events where they are.
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, STEREO_ECHO_EVENT, STEREO_ECHO_EVENT) == 1) return SDL_GetTicks64();
    SDL_Delay(1);
  }
  return std::nullopt;
}

// Counts the waiting echoes without taking them: with no buffer, a peek only returns the number of
// matches, and the events stay for whoever reads the queue next.
int pending_echoes() {
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, STEREO_ECHO_EVENT, STEREO_ECHO_EVENT);
}

// The delay expected between a preview and its echo. The waits and bounds below are worked out
// from it, so they move along if it is changed.
constexpr Uint64 kEchoMs = 140;
constexpr Uint64 kPatienceMs = 3000;  // only reached when the echo never comes

TEST(SettingsEcho, ArmingAgainReplacesThePendingEcho) {
  TestGame t(with_records("", OWNS_THEME));
  // A loaded machine may hold this thread up (a save's fsync, the
  // scheduler) until the first echo is due before the second preview has
  // armed its timer, and then two echoes are right; such a try proves
  // nothing, so it is drained and made again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Taken before the first preview, so the time measured from it is never shorter than the age
    // of the first timer; the check on a late try then errs towards trying again.
    const Uint64 first = SDL_GetTicks64();
    t->change_setting(SettingRow::StereoWidth, -1);
    while (SDL_GetTicks64() - first < kEchoMs / 2) SDL_Delay(1);
    const Uint64 second = SDL_GetTicks64();
    t->change_setting(SettingRow::AudioTheme, +1);  // a second preview within 140 ms
    // From 130 ms on, the first echo may already be out. Waiting 420 ms lets both timers run down
    // before the queue is flushed, so no echo of this try is counted in the next one.
    if (SDL_GetTicks64() - first >= kEchoMs - 10) {
      SDL_Delay(3 * kEchoMs);
      SDL_FlushEvent(STEREO_ECHO_EVENT);
      continue;
    }
    const std::optional<Uint64> arrived = wait_for_echo(kPatienceMs);
    ASSERT_TRUE(arrived.has_value());
    // The second timer was armed after `second`; the first one would have
    // posted about 70 ms after it.
    EXPECT_GE(*arrived - second, kEchoMs - 2);
    EXPECT_LT(*arrived - second, 1000u);
    // One more full delay gives any second echo time to show up before the queue is counted.
    SDL_Delay(kEchoMs);
    EXPECT_EQ(pending_echoes(), 0) << "one echo only";
    return;
  }
  // Skipped and not failed: five late tries say something about the machine's load and nothing
  // about the echo.
  GTEST_SKIP() << "the machine held the test up past the echo's delay in every try";
}

TEST(SettingsEcho, StereoPreviewLeftThenRealEchoRightAtTheNewWidth) {
  TestGame t(with_records(R"({"stereo_width": 0.6})"));
  Uint64 previewed = 0;
  // This listener takes the place of the one that fills t.sounds, so it has to record the sounds
  // itself. The negative pan picks out the left preview, whose time is the start of the measured
  // delay.
  t->sound->set_listener([&](const PlayedSound& played) {
    if (played.name == "target" && played.pan < 0) previewed = SDL_GetTicks64();
    t.sounds.push_back(played);
  });
  std::optional<Uint64> arrived;
  // Six moves from "Master Volume" reach "Stereo Width"; Left in the next frame then takes 0.6 to
  // 0.5.
  keys_at(t, 1, std::vector<SDL_Keycode>(6, SDLK_DOWN));
  keys_at(t, 2, {SDLK_LEFT});
  // Leave the real timer's event in the queue for the screen to take.
  t.clock().at_frame(3, [&] {
    // Holds the scripted frame until the real timer has posted, so the echo is in the queue when
    // the screen reads this frame's events. Escape comes a frame later, or it could close the
    // screen before the echo is played.
    const Uint64 start = SDL_GetTicks64();
    while (pending_echoes() == 0 && SDL_GetTicks64() - start < kPatienceMs) SDL_Delay(1);
    if (pending_echoes() == 1) arrived = SDL_GetTicks64();
  });
  keys_at(t, 4, {SDLK_ESCAPE});
  t->settings_menu();
  ASSERT_TRUE(arrived.has_value());
  EXPECT_GE(*arrived - previewed, kEchoMs - 2);
  EXPECT_LT(*arrived - previewed, 1000u);
  // Six ticks from the moves, then the preview at index 6 and its echo at index 7.
  ASSERT_EQ(t.sounds.size(), 8u);
  const PlayedSound& left = t.sounds[6];
  const PlayedSound& right = t.sounds[7];
  EXPECT_EQ(left.name, "target");
  EXPECT_EQ(left.pan, -1.0);
  EXPECT_EQ(right.name, "target");
  EXPECT_EQ(right.pan, 1.0);
  // Master volume 0.8 at width 0.5: the far side at half.
  EXPECT_DOUBLE_EQ(left.left, 0.8);
  // The far side gets 0.8 * (1 - 1.0 * 0.5) = 0.4; the echo mirrors the same two levels.
  EXPECT_DOUBLE_EQ(left.right, 0.4);
  EXPECT_DOUBLE_EQ(right.left, 0.4);
  EXPECT_DOUBLE_EQ(right.right, 0.8);
}

}  // namespace
}  // namespace zelvane::testing
