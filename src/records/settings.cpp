/*
 * Builds the default record from the settings table, repairs loaded records against the same table
 * and reads single values out of them. Both loaders merge the file over DEFAULT_SETTINGS first and
 * run normalise_settings second, which rewrites in place the entries marked checked_on_load. The
 * other entries may still hold any kind of JSON value, so the readers convert at each call and
 * fall back to the default.
 */
#include "records/settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "records/number_text.hpp"

namespace zelvane {
namespace {

Document default_of(const SettingDeclaration& setting) {
  return std::visit(
      [](const auto& value) -> Document {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string_view>) {
          return std::string(value);
        } else {
          return value;
        }
      },
      setting.fallback);
}

Document defaults_of(std::span<const SettingDeclaration> settings) {
  Document record = Document::object();
  for (const auto& setting : settings) record[std::string(setting.key)] = default_of(setting);
  return record;
}

}  // namespace

// Built at start-up, so initialisers of globals in other source files must not count on it being
// filled yet.
const Document DEFAULT_SETTINGS = defaults_of(SETTINGS);

const SettingDeclaration& declared_setting(std::string_view key) {
  for (const auto& setting : SETTINGS) {
    if (setting.key == key) return setting;
  }
  throw std::out_of_range("no setting " + std::string(key));
}

namespace {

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
    // With six tracks, 0 to 5 pass; -1 is turned down by the sign test before the cast could make
    // it a huge index.
    const auto index = track.get<std::int64_t>();
    return index >= 0 && static_cast<std::uint64_t>(index) < MUSIC_CHOICES.size();
  }
  return false;
}

// A level that reads as no number, nan included, is its default; an
// infinite one is clamped like any other.
double checked_level(const SettingDeclaration& setting, const Document& value) {
  const std::optional<double> level = to_real(value);
  // nan has to be caught here, since std::clamp would hand it back unchanged. std::get throws
  // unless the level's fallback is declared as a double.
  if (!level || std::isnan(*level)) return std::get<double>(setting.fallback);
  // For speech_rate, 3 becomes 2.0 and the text "0.3" becomes 0.5.
  return std::clamp(*level, setting.low, setting.high);
}

void check_on_load(const SettingDeclaration& setting, Document& value) {
  switch (setting.kind) {
    case SettingKind::Level:
      value = checked_level(setting, value);
      break;
    case SettingKind::Switch:
      // The text "false" is not empty, so it switches the setting on.
      value = truthy(value);
      break;
    case SettingKind::Choice:
      if (!is_text_among(value, setting.choices)) value = default_of(setting);
      break;
    case SettingKind::Track:
      if (!is_track_index(value)) value = default_of(setting);
      break;
  }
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
  // The reference points into settings or into DEFAULT_SETTINGS, so the caller must keep the
  // record alive and unchanged while using it. A key in neither one throws.
  return it == settings.end() ? DEFAULT_SETTINGS.at(std::string(key)) : *it;
}

double setting_number(const Document& settings, std::string_view key) {
  // The default is looked up even when the record has the key, so the key must be one with a
  // number as its default. A text such as "0.5" is not parsed here and gives the default.
  return number_or(setting_value(settings, key), DEFAULT_SETTINGS.at(std::string(key)).get<double>());
}

bool setting_flag(const Document& settings, std::string_view key) { return truthy(setting_value(settings, key)); }

std::string setting_text(const Document& settings, std::string_view key) {
  const Document& value = setting_value(settings, key);
  // Any text passes, whether or not it is among the setting's choices; that check belongs to
  // loading.
  return value.is_string() ? value.get<std::string>() : DEFAULT_SETTINGS.at(std::string(key)).get<std::string>();
}

Document load_settings_file(const std::filesystem::path& path) {
  Document record = load_json(path, DEFAULT_SETTINGS);
  normalise_settings(record);
  return record;
}

RecordLoad load_settings_record(const std::filesystem::path& path, std::chrono::system_clock::time_point now) {
  RecordLoad load = load_record(path, DEFAULT_SETTINGS, now);
  normalise_settings(load.record);
  return load;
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
  // A record that skipped the load checks still gives a usable index, the first track.
  if (track == settings.end() || !is_track_index(*track)) return 0;
  // The load check lets true and false stand as they are, so they become numbers only here.
  if (track->is_boolean()) return track->get<bool>() ? 1 : 0;
  return track->get<std::size_t>();
}

void normalise_settings(Document& settings) {
  for (const auto& setting : SETTINGS) {
    // Indexing adds a missing key as null, which would turn a switch off whatever its default;
    // hence the merge over the defaults beforehand.
    if (setting.checked_on_load) check_on_load(setting, settings[std::string(setting.key)]);
  }
}

}  // namespace zelvane
