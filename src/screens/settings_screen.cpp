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

// How an entry's value changes with one press.
enum class Kind { Step, Toggle, Language, Difficulty, Track, Theme, Back };

struct Entry {
  std::string id;        // fixed English id, never shown
  std::string name_key;  // text key of the shown name
  std::string field;     // the Settings field it changes
  Kind kind;
  double low = 0.0;  // bounds of a step entry
  double high = 0.0;
  // Hands the newly stored value to the component concerned and plays its
  // preview; nothing for entries whose change is told elsewhere.
  void (*tell)(Vantrel&) = nullptr;
};

constexpr double kStep = 0.1;
// The theme preview starts a little inside the left edge; the sound bank
// scales it by the stereo width like every pan (-1.0 hard left).
constexpr double kThemePreviewPan = -0.7;

const std::array<Entry, 12> ENTRIES = {{
    {"Master Volume", "master_volume", "master_volume", Kind::Step, 0.1, 1.0,
     [](Vantrel& g) {
       g.sound->set_volume(setting_number(g.settings, "master_volume"));
       g.sound->play("tick");  // after the new volume, so it sounds at it
     }},
    {"Speech", "speech", "speech", Kind::Toggle, 0.0, 0.0,
     [](Vantrel& g) { g.speaker->set_enabled(setting_flag(g.settings, "speech")); }},
    {"Speech Speed", "speech_rate", "speech_rate", Kind::Step, 0.5, 2.0,
     [](Vantrel& g) { g.speaker->set_rate(setting_number(g.settings, "speech_rate")); }},
    {"Language", "language", "language", Kind::Language},
    {"Difficulty", "difficulty", "difficulty", Kind::Difficulty, 0.0, 0.0, [](Vantrel& g) { g.sound->play("tick"); }},
    {"Hard World", "hard_world", "hard_world", Kind::Toggle, 0.0, 0.0,
     [](Vantrel& g) { g.sound->play(setting_flag(g.settings, "hard_world") ? "hazard" : "success"); }},
    {"Stereo Width", "stereo_width", "stereo_width", Kind::Step, 0.2, 1.0,
     [](Vantrel& g) {
       g.sound->set_stereo_width(setting_number(g.settings, "stereo_width"));
       g.sound->play("target", -1.0);
       g.arm_echo_timer();
     }},
    {"Music Volume", "music_volume", "music_volume", Kind::Step, 0.0, 1.0,
     [](Vantrel& g) { g.music->set_volume(setting_number(g.settings, "music_volume")); }},
    {"Music", "music_enabled", "music_enabled", Kind::Toggle, 0.0, 0.0,
     [](Vantrel& g) {
       const bool on = setting_flag(g.settings, "music_enabled");
       g.music->set_enabled(on);
       if (on) g.music->play("settings");
     }},
    {"Music Track", "music_track", "music_track", Kind::Track, 0.0, 0.0,
     [](Vantrel& g) {
       if (setting_flag(g.settings, "music_enabled")) g.music->play(g.selected_music_key());
     }},
    {"Audio Theme", "audio_theme_setting", "audio_theme", Kind::Theme, 0.0, 0.0,
     [](Vantrel& g) {
       g.sound->set_theme(setting_text(g.settings, "audio_theme") == "alternate");
       g.sound->play("target", kThemePreviewPan);
       g.arm_echo_timer();
     }},
    {"Back", "back", "", Kind::Back},
}};

const Entry* find_entry(const std::string& id) {
  auto it = std::find_if(ENTRIES.begin(), ENTRIES.end(), [&](const Entry& e) { return e.id == id; });
  return it == ENTRIES.end() ? nullptr : &*it;
}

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

double stepped(double value, int delta, double low, double high) {
  return round_two_places(std::clamp(value + kStep * delta, low, high));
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

std::string locked_theme_text(const Vantrel& game) {
  return game.tr("locked") + ". " + game.tr("audio_theme") + " " +
         game.tr("price", {{"price", item_price("audio_theme")}});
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

// The value half of an entry's label, in the current language.
std::string value_text(const Vantrel& game, const Entry& entry) {
  const Document& value = setting_value(game.settings, entry.field);
  switch (entry.kind) {
    case Kind::Step:
      return game.tr("percent", {{"value", percent_digits(setting_number(game.settings, entry.field))}});
    case Kind::Toggle:
      return game.tr(truthy(value) ? "on" : "off");
    case Kind::Language:
      return language_text(game);
    case Kind::Difficulty:
      return setting_text(game.settings, "difficulty");  // the same in every language
    case Kind::Track:
      return track_text(game);
    case Kind::Theme:
      if (!game.owned("audio_theme")) return locked_theme_text(game);
      return game.tr(value == "alternate" ? "theme_alternate" : "theme_default");
    case Kind::Back:
      break;
  }
  return {};
}

template <typename List>
std::string cycled(const List& list, const std::string& current, int delta) {
  return list[wrap_index(static_cast<long long>(position_in(list, current)), delta, list.size())];
}

// Stores the entry's new value; returns false when nothing changed (the
// theme while it is locked) or the change is told elsewhere (the language).
bool store_change(Vantrel& game, const Entry& entry, int delta) {
  Document& settings = game.settings;
  switch (entry.kind) {
    case Kind::Step:
      settings[entry.field] = stepped(setting_number(settings, entry.field), delta, entry.low, entry.high);
      return true;
    case Kind::Toggle:
      settings[entry.field] = !setting_flag(settings, entry.field);
      return true;
    case Kind::Language:
      game.set_language(cycled(LANGUAGES, setting_text(settings, "language"), delta));
      return false;
    case Kind::Difficulty:
      settings["difficulty"] = cycled(DIFFICULTIES, setting_text(settings, "difficulty"), delta);
      return true;
    case Kind::Track:
      // Always an integer from here on, also where the file held true.
      settings["music_track"] = static_cast<long long>(
          wrap_index(static_cast<long long>(music_track_index(settings)), delta, MUSIC_CHOICES.size()));
      return true;
    case Kind::Theme:
      if (!game.owned("audio_theme")) {
        game.sound->play("fail");
        return false;
      }
      settings["audio_theme"] = setting_text(settings, "audio_theme") == "alternate" ? "default" : "alternate";
      return true;
    case Kind::Back:
      break;
  }
  return false;
}

}  // namespace

std::string Vantrel::setting_label(const std::string& item) const {
  const Entry* entry = find_entry(item);
  if (entry == nullptr || entry->kind == Kind::Back) return tr("back");
  return tr(entry->name_key) + " " + value_text(*this, *entry);
}

void Vantrel::change_setting(const std::string& item, int delta) {
  const Entry* entry = find_entry(item);
  if (entry != nullptr && store_change(*this, *entry, delta) && entry->tell != nullptr) entry->tell(*this);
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

  auto change = [&](const std::string& item, int delta) {
    if (item == "Back") {
      save_settings();
      return Reaction::Leave;
    }
    change_setting(item, delta);
    speaker->say(setting_label(item));
    return Reaction::Stay;
  };

  ListScreen screen;
  screen.title = [&] { return tr("settings"); };
  screen.footer_key = "settings_help";
  screen.count = ENTRIES.size();
  screen.label = [&](std::size_t index) { return setting_label(ENTRIES[index].id); };
  screen.on_input = [&](const Input& input, std::size_t index) {
    if (input.kind == InputKind::Echo) {
      play_echo();
    } else if (input.is({SDLK_LEFT, SDLK_a})) {
      return change(ENTRIES[index].id, -1);
    } else if (input.is({SDLK_RIGHT, SDLK_d, SDLK_RETURN})) {
      return change(ENTRIES[index].id, +1);
    } else if (input.is({SDLK_ESCAPE})) {
      save_settings();
      return Reaction::Leave;
    }
    return Reaction::Stay;
  };
  list_loop(screen);
}

}  // namespace zelvane
