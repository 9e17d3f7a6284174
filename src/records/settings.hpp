#pragma once
// The Settings record: the player's whole configuration.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/json_store.hpp"

namespace zelvane {

extern const Document DEFAULT_SETTINGS;

inline const std::array<std::string, 3> DIFFICULTIES = {"Easy", "Normal", "Hard"};

// The tracks the player chooses from: (music state, display name). The
// display names are the same in every language.
inline const std::vector<std::pair<std::string, std::string>> MUSIC_CHOICES = {
    {"menu", "Pulse Menu"},  {"shop", "Soft Loop"},      {"game", "Battle Loop"},
    {"zarid", "Zarid Wait"}, {"vodadu", "Vodadu Level"}, {"island", "Island Loop"},
};

// The load-time checks, in order, on a record already merged over the
// defaults: language, difficulty, music_track, audio_theme, speech_rate,
// hard_world.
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

// settings.json at path, loaded over the defaults and checked, as the game
// starts with it. Writes nothing.
Document load_settings_file(const std::filesystem::path& path);

// The index into MUSIC_CHOICES that music_track holds (true and false read
// as 1 and 0). The load-time check keeps it in range.
std::size_t music_track_index(const Document& settings);

}  // namespace zelvane
