#include <gtest/gtest.h>

#include "records_fixture.hpp"
#include "records/settings.hpp"

namespace zelvane::testing {
namespace {

struct NormaliseCase {
  const char* key;
  const char* file_value;  // JSON text as the file holds it
  const char* record;      // JSON text of the record's value, which is also what is written back
};

// Each setting is declared once; its default must pass its own load check
// (else a first start would not load as the defaults) and lie in its range.
TEST(Settings, EveryDeclaredDefaultPassesItsOwnChecks) {
  Document record = DEFAULT_SETTINGS;
  normalise_settings(record);
  EXPECT_EQ(record.dump(), DEFAULT_SETTINGS.dump());
  ASSERT_EQ(keys_of(DEFAULT_SETTINGS).size(), SETTINGS.size());
  for (const auto& setting : SETTINGS) {
    SCOPED_TRACE(std::string(setting.key));
    if (setting.kind != SettingKind::Level) continue;
    EXPECT_GT(setting.step, 0.0);
    EXPECT_LE(setting.low, setting_number(DEFAULT_SETTINGS, setting.key));
    EXPECT_GE(setting.high, setting_number(DEFAULT_SETTINGS, setting.key));
  }
}

// One key at a time in settings.json: what the record holds after the load
// checks, and what the next save writes for it.
TEST(Settings, NormalisationTable) {
  const NormaliseCase cases[] = {
      {"language", R"("ja")", R"("ja")"},
      {"language", R"("hy")", R"("hy")"},
      {"language", R"("JA")", R"("en")"},
      {"language", R"("fr")", R"("en")"},
      {"language", "5", R"("en")"},
      {"language", R"(["ja"])", R"("en")"},
      {"language", "null", R"("en")"},
      {"difficulty", R"("Hard")", R"("Hard")"},
      {"difficulty", R"("Easy")", R"("Easy")"},
      {"difficulty", R"("hard")", R"("Normal")"},
      {"difficulty", "2", R"("Normal")"},
      {"music_track", "5", "5"},
      {"music_track", "0", "0"},
      {"music_track", "6", "0"},
      {"music_track", "-1", "0"},
      {"music_track", "2.0", "0"},
      {"music_track", R"("2")", "0"},
      {"music_track", "null", "0"},
      {"music_track", "18446744073709551615", "0"},
      {"music_track", "-9223372036854775808", "0"},
      {"music_track", "true", "true"},
      {"music_track", "false", "false"},
      {"audio_theme", R"("alternate")", R"("alternate")"},
      {"audio_theme", R"("Alternate")", R"("default")"},
      {"audio_theme", "false", R"("default")"},
      {"speech_rate", "3", "2.0"},
      {"speech_rate", "0.2", "0.5"},
      {"speech_rate", "1", "1.0"},
      {"speech_rate", "1.3", "1.3"},
      {"speech_rate", "true", "1.0"},
      {"speech_rate", "false", "0.5"},
      {"speech_rate", R"("1.5")", "1.5"},
      {"speech_rate", R"(" 1.25\n")", "1.25"},
      {"speech_rate", R"("+1_2e-1")", "1.2"},
      {"speech_rate", R"("9e999")", "2.0"},
      {"speech_rate", R"("-inf")", "0.5"},
      {"speech_rate", R"("Infinity")", "2.0"},
      {"speech_rate", R"("nan")", "1.0"},
      {"speech_rate", R"("fast")", "1.0"},
      {"speech_rate", R"("0x1p0")", "1.0"},
      // Digits of any script and white space of any script around them.
      {"speech_rate", R"("\uff11.\uff15")", "1.5"},
      {"speech_rate", R"("\u0661.\u0665")", "1.5"},
      {"speech_rate", R"("1.5\u00a0")", "1.5"},
      {"speech_rate", R"("\u3000\u0967.\u0968\u2029")", "1.2"},
      {"speech_rate", R"("1\u00a05")", "1.0"},
      {"speech_rate", R"("1.5\u00b2")", "1.0"},
      {"speech_rate", R"("1__0")", "1.0"},
      {"speech_rate", R"("")", "1.0"},
      {"speech_rate", "null", "1.0"},
      {"speech_rate", "[1.5]", "1.0"},
      {"speech_rate", R"({"rate": 1.5})", "1.0"},
      {"hard_world", "1", "true"},
      {"hard_world", "0", "false"},
      {"hard_world", "0.0", "false"},
      {"hard_world", "-0.5", "true"},
      {"hard_world", R"("false")", "true"},
      {"hard_world", R"("")", "false"},
      {"hard_world", "[]", "false"},
      {"hard_world", "[0]", "true"},
      {"hard_world", "{}", "false"},
      {"hard_world", "null", "false"},
      // Not checked on load: the file's value stays, whatever it is.
      {"master_volume", "1.7", "1.7"},
      {"master_volume", R"("loud")", R"("loud")"},
      {"stereo_width", "[0.5]", "[0.5]"},
      {"music_volume", "1.7", "1.7"},
      {"speech", R"("no")", R"("no")"},
      {"music_enabled", "0", "0"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.file_value);
    write_bytes(dir.path() / "settings.json", std::string("{\"") + c.key + "\": " + c.file_value + "}");
    Document record = load_settings_file(dir.path() / "settings.json");
    EXPECT_EQ(record[c.key].dump(), c.record);
    EXPECT_EQ(keys_of(record), keys_of(DEFAULT_SETTINGS));
    // What the next save writes reads back as the same value of the same
    // kind (a rate of 1 comes back as the real 1.0).
    const Document written = Document::parse(serialise_json(record));
    EXPECT_EQ(written[c.key].dump(), c.record);
  }
}

TEST(Settings, PartialFileKeepsDefaultsInOrderAndExtraKeysAfter) {
  TempDir dir;
  write_bytes(dir.path() / "settings.json", R"({"zoom": 2, "music_volume": 0.3, "language": "ru"})");
  const Document record = load_settings_file(dir.path() / "settings.json");
  Document expected = DEFAULT_SETTINGS;
  expected["music_volume"] = 0.3;
  expected["language"] = "ru";
  expected["zoom"] = 2;
  EXPECT_EQ(record.dump(), expected.dump());
}

struct ReadCase {
  const char* value;
  double number;  // number_or with a fallback of 0.8
  bool truth;
};

// How the keys that are not checked on load are read by their consumers.
TEST(Settings, UncheckedKeysAreReadAsNumbersOrByTruthiness) {
  const ReadCase cases[] = {
      {"1.7", 1.7, true},   {"1", 1.0, true},      {"0", 0.0, false},        {"0.0", 0.0, false},
      {"true", 1.0, true},  {"false", 0.0, false}, {R"("0.5")", 0.8, true},  {R"("")", 0.8, false},
      {"null", 0.8, false}, {"[]", 0.8, false},    {"[0]", 0.8, true},       {"{}", 0.8, false},
      {R"({"a": 0})", 0.8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Document value = Document::parse(c.value);
    EXPECT_DOUBLE_EQ(number_or(value, 0.8), c.number);
    EXPECT_EQ(truthy(value), c.truth);
  }
}

TEST(Settings, TrackIndexReadsTrueAndFalseAsOneAndZero) {
  for (const auto& [value, index] : std::vector<std::pair<const char*, std::size_t>>{
           {"true", 1}, {"false", 0}, {"5", 5}, {"3", 3}}) {
    Document settings = DEFAULT_SETTINGS;
    settings["music_track"] = Document::parse(value);
    EXPECT_EQ(music_track_index(settings), index) << value;
  }
}

}  // namespace
}  // namespace zelvane::testing
