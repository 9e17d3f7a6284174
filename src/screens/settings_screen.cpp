#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "app/vantrel.hpp"
#include "audio/speaker.hpp"
#include "audio/sound_bank.hpp"
#include "audio/music_bank.hpp"
#include "records/progress.hpp"
#include "records/settings.hpp"
#include "support/wrap_index.hpp"

namespace zelvane {
namespace {

// A row of the screen: a setting declared in SETTINGS (its kind, range,
// step and shown name come from there) and what is the screen's own: how a
// change is told and heard, and where the value has a text of its own.
struct Entry {
  SettingRow row;
  std::string_view key = {};  // the setting; empty for Back
  // Hands the newly stored value to the component concerned and plays its
  // preview; nothing where the change is heard elsewhere.
  void (*tell)(Vantrel&) = nullptr;
  // The value half of the label where it is not the kind's plain form.
  std::string (*value)(const Vantrel&) = nullptr;
  // Refuses a change with "fail" while this holds.
  bool (*locked)(const Vantrel&) = nullptr;
};

// The theme preview starts a little inside the left edge; the sound bank
// scales it by the stereo width like every pan (-1.0 hard left).
constexpr double kThemePreviewPan = -0.7;

std::string speech_rate_text(const Vantrel& game);
std::string language_text(const Vantrel& game);
std::string track_text(const Vantrel& game);
std::string theme_text(const Vantrel& game);
bool theme_locked(const Vantrel& game) { return !game.owned("audio_theme"); }

constexpr auto ENTRIES = std::to_array<Entry>({
    {.row = SettingRow::MasterVolume,
     .key = "master_volume",
     .tell =
         [](Vantrel& g) {
           g.sound->set_volume(setting_number(g.settings, "master_volume"));
           g.sound->play("tick");  // after the new volume, so it sounds at it
         }},
    {.row = SettingRow::Speech,
     .key = "speech",
     .tell = [](Vantrel& g) { g.speaker->set_enabled(setting_flag(g.settings, "speech")); }},
    {.row = SettingRow::SpeechSpeed,
     .key = "speech_rate",
     .tell = [](Vantrel& g) { g.speaker->set_rate(setting_number(g.settings, "speech_rate")); },
     .value = speech_rate_text},
    // The language setter stores, saves, ticks and confirms in the new language.
    {.row = SettingRow::Language,
     .key = "language",
     .tell = [](Vantrel& g) { g.set_language(setting_text(g.settings, "language")); },
     .value = language_text},
    {.row = SettingRow::Difficulty, .key = "difficulty", .tell = [](Vantrel& g) { g.sound->play("tick"); }},
    {.row = SettingRow::HardWorld,
     .key = "hard_world",
     .tell = [](Vantrel& g) { g.sound->play(setting_flag(g.settings, "hard_world") ? "hazard" : "success"); }},
    {.row = SettingRow::StereoWidth,
     .key = "stereo_width",
     .tell =
         [](Vantrel& g) {
           g.sound->set_stereo_width(setting_number(g.settings, "stereo_width"));
           g.sound->play("target", -1.0);
           g.arm_echo_timer();
         }},
    {.row = SettingRow::MusicVolume,
     .key = "music_volume",
     .tell = [](Vantrel& g) { g.music->set_volume(setting_number(g.settings, "music_volume")); }},
    {.row = SettingRow::Music,
     .key = "music_enabled",
     .tell =
         [](Vantrel& g) {
           const bool on = setting_flag(g.settings, "music_enabled");
           g.music->set_enabled(on);
           if (on) g.music->play("settings");
         }},
    {.row = SettingRow::MusicTrack,
     .key = "music_track",
     .tell =
         [](Vantrel& g) {
           if (setting_flag(g.settings, "music_enabled")) g.music->play(g.selected_music_key());
         },
     .value = track_text},
    {.row = SettingRow::AudioTheme,
     .key = "audio_theme",
     .tell =
         [](Vantrel& g) {
           g.sound->set_theme(setting_text(g.settings, "audio_theme") == "alternate");
           g.sound->play("target", kThemePreviewPan);
           g.arm_echo_timer();
         },
     .value = theme_text,
     .locked = theme_locked},
    {.row = SettingRow::Back},
});

// Each row stands at the index its enumerator counts, so a row is found by
// its value alone; a row added to SettingRow and not here fails the build.
constexpr bool rows_in_order() {
  for (std::size_t index = 0; index < ENTRIES.size(); ++index) {
    if (ENTRIES[index].row != static_cast<SettingRow>(index)) return false;
  }
  return ENTRIES.back().row == SettingRow::Back;
}
static_assert(rows_in_order(), "ENTRIES lists every SettingRow once, in the enumeration's order");

const Entry& entry_of(SettingRow row) { return ENTRIES[static_cast<std::size_t>(row)]; }

// Halves go to the even neighbour (12.5 -> 12, 37.5 -> 38).
double round_half_even(double value) {
  if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
  return std::round(value);
}

// Rounds to two decimal places, nearest with ties to even, judged on the
// exact binary value (0.45 + 0.1 is 0.55000000000000004 and gives 0.55).
double round_two_places(double value) {
  std::array<char, 64> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 2);
  double rounded = value;
  if (written.ec == std::errc{}) std::from_chars(text.data(), written.ptr, rounded);
  return rounded;
}

double stepped(double value, int delta, const SettingDeclaration& setting) {
  return round_two_places(std::clamp(value + setting.step * delta, setting.low, setting.high));
}

// A level as a whole percentage; a hand-edited 5.0 shows as 500.
std::string percent_digits(double level) {
  const double whole = round_half_even(level * 100.0) + 0.0;  // + 0.0: never "-0"
  std::array<char, 400> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), whole, std::chars_format::fixed, 0);
  return std::string(text.data(), written.ptr);
}

template <typename List>
std::size_t position_in(const List& list, const std::string& value) {
  auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? 0 : static_cast<std::size_t>(it - list.begin());
}

std::string level_text(const Vantrel& game, std::string_view key) {
  return game.tr("percent", {{"value", percent_digits(setting_number(game.settings, key))}});
}

// With a screen reader speaking for the game, the player's own rate holds
// there, and the row says so rather than promise a change nobody hears.
std::string speech_rate_text(const Vantrel& game) {
  const std::string level = level_text(game, "speech_rate");
  return game.speaker->follows_rate() ? level : level + ". " + game.tr("screen_reader_rate");
}

std::string language_text(const Vantrel& game) {
  const std::string code = setting_text(game.settings, "language");
  // The language names itself, from its own table.
  return game.tr("language_value", {{"name", lookup_text(code, "language_name")}, {"code", code}});
}

std::string track_text(const Vantrel& game) {
  return game.tr("music_track_value", {{"index", static_cast<long long>(music_track_index(game.settings)) + 1},
                                       {"total", static_cast<long long>(MUSIC_CHOICES.size())},
                                       {"name", game.selected_music_name()}});
}

// Locked: what it would cost; owned: the theme's name.
std::string theme_text(const Vantrel& game) {
  if (theme_locked(game)) {
    return game.tr("locked") + ". " + game.tr("audio_theme") + " " +
           game.tr("price", {{"price", item_price("audio_theme")}});
  }
  return game.tr(setting_text(game.settings, "audio_theme") == "alternate" ? "theme_alternate" : "theme_default");
}

// The value half of an entry's label, in the current language.
std::string value_text(const Vantrel& game, const Entry& entry, const SettingDeclaration& setting) {
  if (entry.value != nullptr) return entry.value(game);
  switch (setting.kind) {
    case SettingKind::Level:
      return level_text(game, setting.key);
    case SettingKind::Switch:
      return game.tr(setting_flag(game.settings, setting.key) ? "on" : "off");
    case SettingKind::Choice:  // the stored text itself, the same in every language (difficulty)
      return setting_text(game.settings, setting.key);
    case SettingKind::Track:
      return track_text(game);
  }
  return {};
}

template <typename List>
std::string cycled(const List& list, const std::string& current, int delta) {
  return list[wrap_index(static_cast<long long>(position_in(list, current)), delta, list.size())];
}

// Stores the setting's new value; false when the entry is locked and
// nothing changed.
bool store_change(Vantrel& game, const Entry& entry, const SettingDeclaration& setting, int delta) {
  if (entry.locked != nullptr && entry.locked(game)) {
    game.sound->play("fail");
    return false;
  }
  Document& settings = game.settings;
  const std::string key(setting.key);
  switch (setting.kind) {
    case SettingKind::Level:
      settings[key] = stepped(setting_number(settings, key), delta, setting);
      break;
    case SettingKind::Switch:
      settings[key] = !setting_flag(settings, key);
      break;
    case SettingKind::Choice:
      settings[key] = cycled(setting.choices, setting_text(settings, key), delta);
      break;
    case SettingKind::Track:
      // Always an integer from here on, also where the file held true.
      settings[key] = static_cast<long long>(
          wrap_index(static_cast<long long>(music_track_index(settings)), delta, MUSIC_CHOICES.size()));
      break;
  }
  return true;
}

}  // namespace

std::string Vantrel::setting_label(SettingRow row) const {
  const Entry& entry = entry_of(row);
  if (entry.key.empty()) return tr("back");
  const SettingDeclaration& setting = declared_setting(entry.key);
  return tr(setting.text_key) + " " + value_text(*this, entry, setting);
}

void Vantrel::change_setting(SettingRow row, int delta) {
  const Entry& entry = entry_of(row);
  if (!entry.key.empty() && store_change(*this, entry, declared_setting(entry.key), delta) && entry.tell != nullptr) {
    entry.tell(*this);
  }
  // Saved also when nothing changed: a locked theme, a step against a bound.
  save_settings();
}

void Vantrel::set_language(const std::string& code) {
  settings["language"] = code;
  save_settings();
  speaker->set_language(code);
  sound->play("tick");
  speaker->say(lookup_text(code, "language_name") + ". " + tr("language") + ".");
}

void Vantrel::settings_menu() {
  music->play("settings");
  speaker->say(tr("settings_intro"));

  auto change = [&](SettingRow row, int delta) {
    if (row == SettingRow::Back) {
      save_settings();
      return Reaction::Leave;
    }
    change_setting(row, delta);
    speaker->say(setting_label(row));
    return Reaction::Stay;
  };

  ListScreen screen;
  screen.title = [&] { return tr("settings"); };
  screen.footer_key = "settings_help";
  screen.count = ENTRIES.size();
  screen.label = [&](std::size_t index) { return setting_label(ENTRIES[index].row); };
  screen.on_input = [&](const Input& input, std::size_t index) {
    if (input.kind == InputKind::Echo) {
      play_echo();
    } else if (input.is({SDLK_LEFT, SDLK_a})) {
      return change(ENTRIES[index].row, -1);
    } else if (input.is({SDLK_RIGHT, SDLK_d, SDLK_RETURN})) {
      return change(ENTRIES[index].row, +1);
    } else if (input.is({SDLK_ESCAPE})) {
      save_settings();
      return Reaction::Leave;
    }
    return Reaction::Stay;
  };
  list_loop(screen);
}

}  // namespace zelvane
