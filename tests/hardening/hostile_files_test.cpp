// Strange record files as a player might find them beside the game: values
// of the wrong type at every key, numbers at the ends of what a double or a
// 64-bit integer holds, non-JSON number words, a key nested a hundred
// thousand deep, a 50 MB file, broken UTF-8, a byte-order mark and tops that
// are not objects. The whole game starts over each of them to the main menu
// with sane values and each file byte for byte as it was: where it was, or,
// where it is no record, kept aside under its time; then every screen is
// played over those records, and what the game saves reads back unchanged
// at the next start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/text_table.hpp"
#include "hardening_fixture.hpp"

namespace zelvane::testing {
namespace {

enum class Expect {
  Defaults,  // the files cannot be read as records: the records are the defaults
  Sane,      // read as far as they go: the records hold sane values, and every
             // screen is played over them
};

// One start of the game over hostile files; an empty text writes no file.
struct HostileFile {
  std::string name;
  std::function<std::string()> settings;
  std::function<std::string()> progress;
  Expect expect;
};

// Failures name the case, not the bytes of the struct.
void PrintTo(const HostileFile& hostile, std::ostream* out) { *out << hostile.name; }

// Every key of both records, the maps of progress included, holding value.
std::string settings_with_every_key(const std::string& value) {
  std::string text = "{";
  for (auto it = DEFAULT_SETTINGS.begin(); it != DEFAULT_SETTINGS.end(); ++it) {
    text += (it == DEFAULT_SETTINGS.begin() ? "\"" : ", \"") + it.key() + "\": " + value;
  }
  return text + "}";
}

std::string progress_with_every_key(const std::string& value) {
  auto map_of = [&](const std::vector<std::string>& items) {
    std::string text = "{";
    for (const auto& item : items) text += (text.size() > 1 ? ", \"" : "\"") + item + "\": " + value;
    return text + "}";
  };
  std::vector<std::string> all_items;
  for (const auto& item : SHOP_ITEMS) all_items.push_back(item.id);
  return "{\"coins\": " + value + ", \"high_score\": " + value + ", \"total_runs\": " + value +
         ", \"owned\": " + map_of(all_items) + ", \"consumables\": " + map_of(CONSUMABLE_ITEMS) + "}";
}

std::string nested_unknown_key(std::size_t depth) {
  return "{\"language\": \"ru\", \"coins\": 5, \"unknown\": " + std::string(depth, '[') + "1" +
         std::string(depth, ']') + "}";
}

// About 50 MB: an unknown key holding one long text beside sane values.
std::string fifty_megabytes() {
  return "{\"master_volume\": 0.5, \"language\": \"es\", \"padding\": \"" + std::string(50u << 20, 'z') + "\"}";
}

std::function<std::string()> text_of(std::string text) {
  return [text = std::move(text)] { return text; };
}

std::vector<HostileFile> hostile_files() {
  std::vector<HostileFile> files;
  // Wrong types at every key of both files, one type at a time, the maps of
  // progress too; then numbers at the ends of the range.
  const std::vector<std::pair<std::string, std::string>> wrong_values = {
      {"text", R"("x")"},
      {"number_text", R"("1e999")"},
      {"nan_text", R"("nan")"},
      {"minus_infinity_text", R"("-Infinity")"},
      {"empty_object", "{}"},
      {"object", R"({"a": [1]})"},
      {"empty_list", "[]"},
      {"list", "[1, 2]"},
      {"null", "null"},
      {"true", "true"},
      {"negative", "-1"},
      {"real", "7.5"},
      {"largest_double", "1.7976931348623157e308"},
      {"lowest_double", "-1.7976931348623157e308"},
      {"largest_unsigned", "18446744073709551615"},
      {"lowest_integer", "-9223372036854775808"},
      {"beyond_unsigned", "99999999999999999999999999"},
      {"beyond_double", "1e400"},
      {"below_double", "-1e400"},
      {"smallest_subnormal", "5e-324"},
      {"minus_zero", "-0.0"},
  };
  for (const auto& [name, value] : wrong_values) {
    files.push_back({"every_key_" + name, text_of(settings_with_every_key(value)),
                     text_of(progress_with_every_key(value)), Expect::Sane});
  }
  files.push_back({"progress_maps_not_maps", text_of(""),
                   text_of(R"({"owned": "all", "consumables": [3, 3, 3], "coins": {}})"), Expect::Sane});
  // Forms that are no record at all, the same in both files.
  const std::vector<std::pair<std::string, std::string>> unreadable = {
      {"nan_word", R"({"master_volume": NaN, "coins": 5})"},
      {"infinity_word", R"({"speech_rate": Infinity, "coins": 5})"},
      {"minus_infinity_word", R"({"stereo_width": -Infinity, "high_score": 5})"},
      {"invalid_utf8_text", "{\"language\": \"r\xff\xfe\", \"coins\": 5}"},
      {"invalid_utf8_key", "{\"\xc3\x28\": 1, \"coins\": 5}"},
      {"surrogate_utf8", "{\"x\": \"\xed\xa0\x80\", \"coins\": 5}"},
      {"byte_order_mark", "\xEF\xBB\xBF{\"language\": \"ru\", \"coins\": 5}"},
      {"top_level_list", R"([{"language": "ru", "coins": 5}])"},
      {"top_level_number", "42"},
      {"top_level_text", R"("settings")"},
      {"top_level_null", "null"},
      {"cut_off", R"({"language": "ru", "coins": 5, "own)"},
      {"nul_bytes", std::string("{\"coins\": 5\0\0}", 15)},
      {"nul_after_record", std::string("{\"language\": \"ru\"}\0}}} not JSON [[[", 35)},
  };
  for (const auto& [name, text] : unreadable) files.push_back({name, text_of(text), text_of(text), Expect::Defaults});
  const std::string nested = nested_unknown_key(100000);
  files.push_back({"nested_unknown_key_100000_deep", text_of(nested), text_of(nested), Expect::Sane});
  // Far larger than any record: not read at all.
  files.push_back({"fifty_megabytes", fifty_megabytes, text_of(""), Expect::Defaults});
  return files;
}

void expect_sane_settings(const Document& settings) {
  for (auto it = DEFAULT_SETTINGS.begin(); it != DEFAULT_SETTINGS.end(); ++it) {
    ASSERT_TRUE(settings.contains(it.key())) << it.key();
  }
  EXPECT_THAT(LANGUAGES, ::testing::Contains(settings["language"]));
  EXPECT_THAT(DIFFICULTIES, ::testing::Contains(settings["difficulty"]));
  EXPECT_TRUE(settings["audio_theme"] == "default" || settings["audio_theme"] == "alternate");
  const Document& track = settings["music_track"];
  EXPECT_TRUE(track.is_boolean() || (track.is_number_integer() && track.get<long long>() >= 0 &&
                                     track.get<long long>() < static_cast<long long>(MUSIC_CHOICES.size())))
      << track;
  ASSERT_TRUE(settings["speech_rate"].is_number_float());
  const double rate = settings["speech_rate"].get<double>();
  EXPECT_TRUE(rate >= 0.5 && rate <= 2.0) << rate;
  EXPECT_TRUE(settings["hard_world"].is_boolean());
}

// What the game made of the records: every sound it played sat within the
// gains the mixer takes, and every item reads as owned or not with a count.
void expect_sane_game(TestGame& t) {
  expect_sane_settings(t->settings);
  EXPECT_TRUE(t->progress.is_object());
  for (const auto& item : SHOP_ITEMS) {
    EXPECT_NO_THROW({
      (void)t->owned(item.id);
      (void)t->charges(item.id);
    }) << item.id;
  }
  ASSERT_FALSE(t.sounds.empty());
  for (const PlayedSound& sound : t.sounds) {
    EXPECT_TRUE(sound.left >= 0.0 && sound.left <= 1.0) << sound.name << " left " << sound.left;
    EXPECT_TRUE(sound.right >= 0.0 && sound.right <= 1.0) << sound.name << " right " << sound.right;
  }
}

// The main menu's entry speech in whichever language is set.
bool is_entry_speech(const std::string& line) {
  return std::any_of(LANGUAGES.begin(), LANGUAGES.end(), [&](const std::string& language) {
    return line == lookup_text(language, "main_menu") + ". " + lookup_text(language, "start_game") + ".";
  });
}

// At the main menu's first frame: the menu was announced (followed only by
// the notices of files kept aside), the records are sane (the defaults for a
// file that is no record) and both files are still byte for byte what they
// were: in place, or kept aside under the test game's time.
void expect_started_untouched(TestGame& t, const HostileFile& hostile, const GameOptions& options) {
  const std::vector<std::string> lines = t.lines();
  const auto entry = std::find(lines.begin(), lines.end(), t->tr("main_menu") + ". " + t->tr("start_game") + ".");
  ASSERT_NE(entry, lines.end());
  ASSERT_NE(entry, lines.begin());
  EXPECT_EQ(*(entry - 1), t->tr("main_intro"));
  expect_sane_game(t);
  if (hostile.expect == Expect::Defaults) {
    EXPECT_EQ(t->settings, DEFAULT_SETTINGS);
    EXPECT_EQ(t->progress, DEFAULT_PROGRESS);
  }
  std::size_t notices = 0;
  for (const auto& [file, original] : {std::pair{std::string("settings.json"), options.settings_json},
                                       std::pair{std::string("progress.json"), options.progress_json}}) {
    if (original.empty()) continue;
    const std::string kept = file + ".unreadable-20261218-101500";
    if (hostile.expect == Expect::Defaults || t.read_file(file) != original) {
      EXPECT_FALSE(std::filesystem::exists(t.root() / file)) << file << " changed before any save";
      EXPECT_TRUE(t.read_file(kept) == original) << file << " was not kept aside whole";
      notices += 2;
    }
  }
  EXPECT_EQ(static_cast<std::size_t>(lines.end() - entry - 1), notices) << "notices of files kept aside";
}

void press(std::initializer_list<SDL_Keycode> keys) {
  for (SDL_Keycode key : keys) push_key(key);
}

// After the start: a run answered three times and left with Escape (it is
// settled into the hostile progress), every item of the shop bought, every
// setting but Back pressed once, the how-to-play screen, and
// Escape on the main menu. Each screen returns to the main menu.
void walk_every_screen(ScriptedClock& clock) {
  clock.at_frame(30, [] { press({SDLK_LEFT, SDLK_UP, SDLK_RIGHT}); });
  clock.at_frame(40, [] { press({SDLK_ESCAPE}); });
  clock.at_frame(50, [] { press({SDLK_DOWN, SDLK_RETURN}); });
  clock.at_frame(52, [] {
    for (int item = 0; item < 5; ++item) press({SDLK_RETURN, SDLK_DOWN});
  });
  clock.at_frame(54, [] { press({SDLK_ESCAPE}); });
  clock.at_frame(60, [] { press({SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}); });
  clock.at_frame(62, [] {
    for (int entry = 0; entry < 11; ++entry) press({SDLK_RETURN, SDLK_DOWN});
  });
  clock.at_frame(64, [] { press({SDLK_ESCAPE}); });
  clock.at_frame(70, [] { press({SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}); });
  clock.at_frame(72, [] { press({SDLK_ESCAPE}); });
  clock.at_frame(80, [] { press({SDLK_ESCAPE}); });
}

class HostileFiles : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileFiles, StartUntouchedPlayEveryScreenAndSaveSaneRecords) {
  const HostileFile& hostile = GetParam();
  const GameOptions options = with_records(hostile.settings(), hostile.progress());
  TestGame t(options);
  const bool walk = hostile.expect == Expect::Sane;
  t.clock().at_frame(1, [&] {
    expect_started_untouched(t, hostile, options);
    press({walk ? SDLK_RETURN : SDLK_ESCAPE});
  });
  if (walk) walk_every_screen(t.clock());
  ASSERT_NO_THROW(t->run());

  EXPECT_FALSE(t.clock().hit_limit);
  const std::vector<std::string> lines = t.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), is_entry_speech), walk ? 5 : 1) << "a screen did not return";
  expect_sane_settings(t->settings);

  // Saved now, the records read back as they are.
  t->save_settings();
  t->save_progress();
  TestGame second(with_records(t.read_file("settings.json"), t.read_file("progress.json")));
  EXPECT_EQ(second->settings, t->settings);
  EXPECT_EQ(second->progress, t->progress);
}

INSTANTIATE_TEST_SUITE_P(RecordFiles, HostileFiles, ::testing::ValuesIn(hostile_files()),
                         [](const ::testing::TestParamInfo<HostileFile>& info) { return info.param.name; });

}  // namespace
}  // namespace zelvane::testing
