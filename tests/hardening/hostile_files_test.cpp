// Strange record files as a player might find them beside the game: values
// of the wrong type at every key, numbers at the ends of what a double or a
// 64-bit integer holds, non-JSON number words, a key nested a hundred
// thousand deep, a 50 MB file, broken UTF-8, a byte-order mark and tops that
// are not objects. The whole game starts over each of them to the main menu
// with sane values, the file stays byte for byte as it was until the next
// save, and that save writes a record the next start reads back unchanged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/text_table.hpp"
#include "records/progress.hpp"
#include "records/settings.hpp"
#include "support/test_game.hpp"

namespace zelvane::testing {
namespace {

enum class Expect {
  Defaults,  // the file cannot be read as a record: the record is the defaults
  Sane,      // read as far as it goes: the record holds sane values
};

struct HostileFile {
  std::string name;
  std::string file;  // "settings.json" or "progress.json"
  std::function<std::string()> text;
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
  return "{\"language\": \"ru\", \"unknown\": " + std::string(depth, '[') + "1" + std::string(depth, ']') + "}";
}

// About 50 MB: an unknown key holding one long text beside a sane value.
std::string fifty_megabytes() {
  return "{\"coins\": 12, \"master_volume\": 0.5, \"padding\": \"" + std::string(50u << 20, 'z') + "\"}";
}

std::vector<HostileFile> hostile_files() {
  std::vector<HostileFile> files;
  // Wrong types at every key, one type at a time, the maps of progress too.
  const std::vector<std::pair<std::string, std::string>> wrong_values = {
      {"text", R"("x")"},        {"number_text", R"("1e999")"}, {"nan_text", R"("nan")"},
      {"minus_infinity_text", R"("-Infinity")"}, {"empty_object", "{}"},
      {"object", R"({"a": [1]})"}, {"empty_list", "[]"},        {"list", "[1, 2]"},
      {"null", "null"},          {"true", "true"},              {"negative", "-1"},
      {"real", "7.5"},
  };
  for (const auto& [name, value] : wrong_values) {
    files.push_back({"settings_every_key_" + name, "settings.json",
                     [v = value] { return settings_with_every_key(v); }, Expect::Sane});
    files.push_back({"progress_every_key_" + name, "progress.json",
                     [v = value] { return progress_with_every_key(v); }, Expect::Sane});
  }
  files.push_back({"progress_maps_not_maps", "progress.json",
                   [] { return std::string(R"({"owned": "all", "consumables": [3, 3, 3], "coins": {}})"); },
                   Expect::Sane});
  // Numbers at the ends of the range.
  for (const std::string number : {"1.7976931348623157e308", "-1.7976931348623157e308", "18446744073709551615",
                                   "-9223372036854775808", "99999999999999999999999999", "5e-324", "-0.0"}) {
    files.push_back({"settings_every_key_" + number, "settings.json",
                     [number] { return settings_with_every_key(number); }, Expect::Sane});
    files.push_back({"progress_every_key_" + number, "progress.json",
                     [number] { return progress_with_every_key(number); }, Expect::Sane});
  }
  // The same hostile forms for both files.
  for (const std::string file : {"settings.json", "progress.json"}) {
    const std::string stem = file.substr(0, file.find('.')) + "_";
    const std::vector<std::pair<std::string, std::string>> unreadable = {
        {"nan_word", R"({"master_volume": NaN, "coins": 5})"},
        {"infinity_word", R"({"speech_rate": Infinity, "coins": 5})"},
        {"minus_infinity_word", R"({"stereo_width": -Infinity, "high_score": 5})"},
        {"overflowing_number", R"({"music_volume": 1e400, "coins": 1e400})"},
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
    };
    for (const auto& [name, text] : unreadable) {
      files.push_back({stem + name, file, [t = text] { return t; }, Expect::Defaults});
    }
    files.push_back({stem + "nested_unknown_key_100000_deep", file, [] { return nested_unknown_key(100000); },
                     Expect::Sane});
    files.push_back({stem + "fifty_megabytes", file, fifty_megabytes, Expect::Sane});
  }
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

class HostileFiles : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileFiles, GameStartsToTheMainMenuAndLeavesTheFileUntilTheNextSave) {
  const HostileFile& hostile = GetParam();
  const std::string original = hostile.text();
  GameOptions options;
  (hostile.file == "settings.json" ? options.settings_json : options.progress_json) = original;
  TestGame t(options);
  t.clock().at_frame(1, [] { push_key(SDLK_ESCAPE); });
  ASSERT_NO_THROW(t->run());

  const std::vector<std::string> lines = t.lines();
  const auto intro = std::find(lines.begin(), lines.end(), t->tr("main_intro"));
  ASSERT_NE(intro, lines.end());
  ASSERT_NE(intro + 1, lines.end());
  EXPECT_EQ(*(intro + 1), t->tr("main_menu") + ". " + t->tr("start_game") + ".");
  expect_sane_game(t);
  if (hostile.expect == Expect::Defaults) {
    EXPECT_EQ(t->settings, DEFAULT_SETTINGS);
    EXPECT_EQ(t->progress, DEFAULT_PROGRESS);
  }
  EXPECT_TRUE(t.read_file(hostile.file) == original) << "the file changed before any save";

  // The next save writes a whole record that a new start reads back as it is.
  t->save_settings();
  t->save_progress();
  const Document settings = t->settings;
  const Document progress = t->progress;
  GameOptions again;
  again.settings_json = t.read_file("settings.json");
  again.progress_json = t.read_file("progress.json");
  TestGame second(again);
  EXPECT_EQ(second->settings, settings);
  EXPECT_EQ(second->progress, progress);
}

INSTANTIATE_TEST_SUITE_P(Records, HostileFiles, ::testing::ValuesIn(hostile_files()),
                         [](const ::testing::TestParamInfo<HostileFile>& info) {
                           std::string name = info.param.name;
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace zelvane::testing
