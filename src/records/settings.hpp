#pragma once
// The Settings record: the player's whole configuration.
#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "records/json_store.hpp"
#include "records/languages.hpp"

namespace zelvane {

inline const std::array<std::string, 3> DIFFICULTIES = {"Easy", "Normal", "Hard"};
inline const std::array<std::string, 2> AUDIO_THEMES = {"default", "alternate"};

// How a setting's value is held and changed.
enum class SettingKind {
  Level,   // a real kept within [low, high], changed by step
  Switch,  // on or off
  Choice,  // one text of `choices`, cycled through
  Track,   // an index into MUSIC_CHOICES, wrapping around
};

// One setting, declared once. DEFAULT_SETTINGS (in this order), the load
// checks, the speaker's and the sound bank's limits and the settings
// screen's rows all derive from the table SETTINGS; a new setting is added
// there.
struct SettingDeclaration {
  std::string_view key;  // in the record, settings.json
  SettingKind kind;
  std::variant<double, bool, long long, std::string_view> fallback;  // the default
  std::string_view text_key;  // of its shown name
  // Whether loading replaces a value outside the range below (or, for a
  // switch, reads it by truthiness); the others reach their readers as the
  // file holds them.
  bool checked_on_load = false;
  double low = 0.0;  // a level's range and step
  double high = 0.0;
  double step = 0.0;
  std::span<const std::string> choices = {};  // a choice's texts, in cycling order
};

// The three levels that are not checked on load reach the sound bank and
// the music player as the file holds them; the screen steps them back into
// range at the first press.
inline constexpr auto SETTINGS = std::to_array<SettingDeclaration>({
    {.key = "master_volume", .kind = SettingKind::Level, .fallback = 0.8, .text_key = "master_volume",
     .low = 0.1, .high = 1.0, .step = 0.1},
    {.key = "speech", .kind = SettingKind::Switch, .fallback = true, .text_key = "speech"},
    {.key = "difficulty", .kind = SettingKind::Choice, .fallback = "Normal", .text_key = "difficulty",
     .checked_on_load = true, .choices = DIFFICULTIES},
    {.key = "stereo_width", .kind = SettingKind::Level, .fallback = 1.0, .text_key = "stereo_width",
     .low = 0.2, .high = 1.0, .step = 0.1},
    {.key = "language", .kind = SettingKind::Choice, .fallback = "en", .text_key = "language",
     .checked_on_load = true, .choices = LANGUAGES},
    {.key = "music_volume", .kind = SettingKind::Level, .fallback = 0.45, .text_key = "music_volume",
     .low = 0.0, .high = 1.0, .step = 0.1},
    {.key = "music_enabled", .kind = SettingKind::Switch, .fallback = true, .text_key = "music_enabled"},
    {.key = "music_track", .kind = SettingKind::Track, .fallback = 0LL, .text_key = "music_track",
     .checked_on_load = true},
    {.key = "audio_theme", .kind = SettingKind::Choice, .fallback = "default", .text_key = "audio_theme_setting",
     .checked_on_load = true, .choices = AUDIO_THEMES},
    {.key = "speech_rate", .kind = SettingKind::Level, .fallback = 1.0, .text_key = "speech_rate",
     .checked_on_load = true, .low = 0.5, .high = 2.0, .step = 0.1},
    {.key = "hard_world", .kind = SettingKind::Switch, .fallback = false, .text_key = "hard_world",
     .checked_on_load = true},
});

// The declaration of a key of SETTINGS; throws std::out_of_range for any
// other key.
const SettingDeclaration& declared_setting(std::string_view key);

extern const Document DEFAULT_SETTINGS;

// The tracks the player chooses from: (music state, display name). The
// display names are the same in every language.
inline const std::vector<std::pair<std::string, std::string>> MUSIC_CHOICES = {
    {"menu", "Pulse Menu"},  {"shop", "Soft Loop"},      {"game", "Battle Loop"},
    {"zarid", "Zarid Wait"}, {"vodadu", "Vodadu Level"}, {"island", "Island Loop"},
};

// The load-time checks of the settings checked on load, on a record
// already merged over the defaults: a choice outside its texts and a track
// that is no index become their defaults, a level is read as a real and
// clamped to its range, a switch is read by truthiness.
void normalise_settings(Document& settings);

// JSON truthiness as the records use it: null, false, 0, 0.0, "", [] and {}
// are false; everything else is true.
bool truthy(const Document& value);

// A number setting as its consumer reads it: the value when it is a number
// (integers and reals alike; true and false as 1.0 and 0.0), else the given
// default. master_volume, stereo_width and music_volume are not checked on
// load, so a text, list, map or null there reaches the reader as it is.
double number_or(const Document& value, double fallback);

// A value read as a real the way speech_rate is: a number as itself, true
// and false as 1.0 and 0.0, a text that spells a decimal number (or inf or
// nan) as that number; nothing for null, lists, maps and other texts.
std::optional<double> to_real(const Document& value);

// Reading one setting, the one way every part of the game does it. Each
// falls back to the key's value in DEFAULT_SETTINGS where the record lacks
// the key or holds a value of a kind the reader cannot use (a hand-edited
// file may hold anything in the keys that are not checked on load).
// The stored value, or the default when the key is missing.
const Document& setting_value(const Document& settings, std::string_view key);
// A level or rate as a number (true and false as 1.0 and 0.0).
double setting_number(const Document& settings, std::string_view key);
// A switch by truthiness.
bool setting_flag(const Document& settings, std::string_view key);
// A text setting (language, difficulty, audio_theme).
std::string setting_text(const Document& settings, std::string_view key);

// settings.json at path, loaded over the defaults and checked. Writes nothing.
Document load_settings_file(const std::filesystem::path& path);

// settings.json at path as the game starts with it: load_record's keeping of
// an unreadable file and its previous save, then the checks.
RecordLoad load_settings_record(const std::filesystem::path& path, std::chrono::system_clock::time_point now);

// The index into MUSIC_CHOICES that music_track holds (true and false read
// as 1 and 0). The load-time check keeps it in range.
std::size_t music_track_index(const Document& settings);

}  // namespace zelvane
