#include "records/settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/text_table.hpp"
#include "records/number_text.hpp"

namespace zelvane {

const Document DEFAULT_SETTINGS = {
    {"master_volume", 0.8},     {"speech", true},       {"difficulty", "Normal"}, {"stereo_width", 1.0},
    {"language", "en"},         {"music_volume", 0.45}, {"music_enabled", true},  {"music_track", 0},
    {"audio_theme", "default"}, {"speech_rate", 1.0},   {"hard_world", false},
};

namespace {

constexpr double kSlowestSpeech = 0.5;
constexpr double kFastestSpeech = 2.0;
constexpr double kDefaultSpeech = 1.0;

template <class Range>
bool is_text_among(const Document& value, const Range& allowed) {
  return value.is_string() &&
         std::find(allowed.begin(), allowed.end(), value.get_ref<const std::string&>()) != allowed.end();
}

// An integer (true and false as 1 and 0) that indexes MUSIC_CHOICES. A real
// never passes, even a whole one such as 2.0.
bool is_track_index(const Document& track) {
  if (track.is_boolean()) return true;
  if (track.is_number_unsigned()) return track.get<std::uint64_t>() < MUSIC_CHOICES.size();
  if (track.is_number_integer()) {
    const auto index = track.get<std::int64_t>();
    return index >= 0 && static_cast<std::uint64_t>(index) < MUSIC_CHOICES.size();
  }
  return false;
}

// A rate that reads as no number, nan included, is the default rate; an
// infinite one is clamped like any other.
double speech_rate_of(const Document& value) {
  const std::optional<double> rate = to_real(value);
  if (!rate || std::isnan(*rate)) return kDefaultSpeech;
  return std::clamp(*rate, kSlowestSpeech, kFastestSpeech);
}

}  // namespace

bool truthy(const Document& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
  if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return !value.empty();
}

const Document& setting_value(const Document& settings, std::string_view key) {
  const auto it = settings.find(std::string(key));
  return it == settings.end() ? DEFAULT_SETTINGS.at(std::string(key)) : *it;
}

double setting_number(const Document& settings, std::string_view key) {
  return number_or(setting_value(settings, key), DEFAULT_SETTINGS.at(std::string(key)).get<double>());
}

bool setting_flag(const Document& settings, std::string_view key) { return truthy(setting_value(settings, key)); }

std::string setting_text(const Document& settings, std::string_view key) {
  const Document& value = setting_value(settings, key);
  return value.is_string() ? value.get<std::string>() : DEFAULT_SETTINGS.at(std::string(key)).get<std::string>();
}

Document load_settings_file(const std::filesystem::path& path) {
  Document record = load_json(path, DEFAULT_SETTINGS);
  normalise_settings(record);
  return record;
}

double number_or(const Document& value, double fallback) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  return value.is_number() ? value.get<double>() : fallback;
}

std::optional<double> to_real(const Document& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_decimal(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::size_t music_track_index(const Document& settings) {
  const auto track = settings.find("music_track");
  if (track == settings.end() || !is_track_index(*track)) return 0;
  if (track->is_boolean()) return track->get<bool>() ? 1 : 0;
  return track->get<std::size_t>();
}

void normalise_settings(Document& settings) {
  if (!is_text_among(settings["language"], LANGUAGES)) settings["language"] = "en";
  if (!is_text_among(settings["difficulty"], DIFFICULTIES)) settings["difficulty"] = "Normal";
  if (!is_track_index(settings["music_track"])) settings["music_track"] = 0;
  if (!is_text_among(settings["audio_theme"], std::array<std::string, 2>{"default", "alternate"})) {
    settings["audio_theme"] = "default";
  }
  settings["speech_rate"] = speech_rate_of(settings["speech_rate"]);
  settings["hard_world"] = truthy(settings["hard_world"]);
}

}  // namespace zelvane
