#include "records/settings.hpp"

#include <algorithm>

#include "app/text_table.hpp"

namespace zelvane {

const Document DEFAULT_SETTINGS = {
    {"master_volume", 0.8}, {"speech", true},        {"difficulty", "Normal"}, {"stereo_width", 1.0},
    {"language", "en"},     {"music_volume", 0.45},  {"music_enabled", true},  {"music_track", 0},
    {"audio_theme", "default"}, {"speech_rate", 1.0}, {"hard_world", false},
};

bool truthy(const Document& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<long long>() != 0;
  if (value.is_number_unsigned()) return value.get<unsigned long long>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return !value.empty();
}

double number_or(const Document& value, double fallback) {
  return value.is_number() ? value.get<double>() : fallback;
}

std::size_t music_track_index(const Document& settings) {
  const Document& track = settings["music_track"];
  if (track.is_boolean()) return track.get<bool>() ? 1 : 0;
  if (track.is_number_integer()) return static_cast<std::size_t>(track.get<long long>());
  return 0;
}

void normalise_settings(Document& settings) {
  const Document& language = settings["language"];
  if (!language.is_string() ||
      std::find(LANGUAGES.begin(), LANGUAGES.end(), language.get<std::string>()) == LANGUAGES.end()) {
    settings["language"] = "en";
  }
  const Document& difficulty = settings["difficulty"];
  if (!difficulty.is_string() ||
      std::find(DIFFICULTIES.begin(), DIFFICULTIES.end(), difficulty.get<std::string>()) == DIFFICULTIES.end()) {
    settings["difficulty"] = "Normal";
  }
  const Document& track = settings["music_track"];
  const bool track_ok = track.is_boolean() ||
                        (track.is_number_integer() && track.get<long long>() >= 0 &&
                         track.get<long long>() < static_cast<long long>(MUSIC_CHOICES.size()));
  if (!track_ok) settings["music_track"] = 0;
  if (settings["audio_theme"] != "default" && settings["audio_theme"] != "alternate") {
    settings["audio_theme"] = "default";
  }
  settings["speech_rate"] = std::clamp(number_or(settings["speech_rate"], 1.0), 0.5, 2.0);
  settings["hard_world"] = truthy(settings["hard_world"]);
}

}  // namespace zelvane
