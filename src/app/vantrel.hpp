#pragma once
// The game: one application object that owns the window, the fonts, the two
// player records and the audio, and runs every screen. Its operations are
// defined in the files of their subsystems:
//   app/startup.cpp          constructor, run, shutdown, menu_items
//   app/menu.cpp             the list menu
//   app/frame_loop.cpp       the frame loop every screen shares
//   app/renderer.cpp         draw_screen, fit_text
//   app/text_lookup.cpp      tr
//   app/records.cpp          settings and progress operations
//   app/run_screen.cpp       spawn_cue, announce_cue, play_game
//   screens/settings_screen.cpp, screens/shop.cpp, screens/how_to_play.cpp
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/input.hpp"
#include "app/process.hpp"
#include "app/renderer.hpp"
#include "app/text_table.hpp"
#include "audio/braille.hpp"
#include "audio/download.hpp"
#include "audio/sdl_handles.hpp"
#include "audio/speech_facility.hpp"
#include "records/json_store.hpp"
#include "support/clock.hpp"
#include "support/random.hpp"

namespace zelvane {

// Held by pointer or named in declarations only: the files that use them
// include their headers (audio/speaker.hpp, audio/sound_bank.hpp,
// audio/music_bank.hpp, game/cue.hpp).
class Speaker;
class SoundBank;
class MusicBank;
struct Cue;

// What the game meets of the outside world. The game uses the defaults; a
// test replaces them to run a whole game headless, in no wall time.
struct Platform {
  std::filesystem::path root = program_root();
  // Where the records and sounds go when root cannot be written; nothing:
  // nowhere, the game then keeps nothing.
  std::optional<std::filesystem::path> fallback = records_fallback_folder();
  std::shared_ptr<Clock> clock;       // nothing: the system clock
  // The date and time that names a record kept aside; nothing: the system's.
  std::function<std::chrono::system_clock::time_point()> calendar;
  std::optional<std::uint64_t> seed;  // nothing: seeded by the system
  SpeechFactory speech = system_speech_factory();
  BrailleFactory braille = system_braille_factory();  // nothing: no braille display
  DownloadConfig download;
  // true: nothing is fetched until the player says so at the first start
  // (the game of a system's package, built with ZELVANE_ASK_BEFORE_FETCHING).
  bool ask_before_fetching = ZELVANE_ASK_BEFORE_FETCHING != 0;
};

// The three texts of a frame.
struct ScreenText {
  std::string title;
  std::string line;
  std::string footer;

  bool operator==(const ScreenText&) const = default;
};

// What a screen gives the shared frame loop.
struct ScreenHooks {
  // Runs at the start of each frame, before drawing; returns the texts to
  // draw, or nothing to leave the screen without drawing.
  std::function<std::optional<ScreenText>()> frame;
  // Handles one key press or echo event; window closes and focus changes
  // never reach it.
  std::function<Reaction(const Input&)> on_input;
  // After a leaving reaction, go on handling the rest of that frame's
  // events (only a window close still has an effect then).
  bool finish_batch = false;
  // True for a screen whose steps fall due between events (a run: cues,
  // repetitions, deadlines): it runs a frame each 1/60 s on the frame
  // clock. False for a screen with nothing to do between two events: it
  // sleeps until the next one comes.
  bool timed = false;
};

// What a screen that lists entries (the main menu, the shop, the settings)
// adds to the shared list walk: Up/Down and W/S move the selection around
// the list with a tick and speak the new entry; every other input is the
// screen's own.
struct ListScreen {
  std::function<std::string()> title;  // looked up each frame: the language may change
  std::string footer_key;              // the text key of the key help
  std::size_t count = 0;
  std::function<std::string(std::size_t)> label;  // an entry's text, drawn and spoken
  // Every input but the walk, with the selected entry's index.
  std::function<Reaction(const Input&, std::size_t)> on_input;
};

// The main menu's entries, in their order on the menu.
enum class MainChoice { StartGame, Shop, Settings, HowToPlay, Quit };

// The settings screen's rows, in their order on the screen; Back last.
enum class SettingRow {
  MasterVolume,
  Speech,
  SpeechSpeed,
  Language,
  Difficulty,
  HardWorld,
  StereoWidth,
  MusicVolume,
  Music,
  MusicTrack,
  AudioTheme,
  Back,
};

// The media library's lifetime: started by the constructor, shut down once
// by run (or by the destructor if run never ran).
class MediaSession {
 public:
  MediaSession() = default;
  ~MediaSession() { shutdown(); }
  MediaSession(const MediaSession&) = delete;
  MediaSession& operator=(const MediaSession&) = delete;

  // Starts video, events, timers, audio and text rendering; throws
  // StartupError. A missing audio device is not an error: the game then
  // runs silent.
  void start();
  void shutdown();

 private:
  bool sdl_ = false;
  bool ttf_ = false;
  bool audio_open_ = false;
};

// The settings key that keeps whether the player let the game fetch its
// sounds and music ("fetch") or kept the tones ("tones"). Not a setting of
// the settings screen: loading keeps it as it keeps any key of its own.
inline constexpr const char* FETCH_ANSWER_KEY = "asset_download";

// The window's fixed size in pixels.
inline constexpr int WINDOW_WIDTH = 820;
inline constexpr int WINDOW_HEIGHT = 390;

class Vantrel {
 public:
  Vantrel() : Vantrel(Platform{}) {}
  explicit Vantrel(Platform platform);
  ~Vantrel();
  Vantrel(const Vantrel&) = delete;
  Vantrel& operator=(const Vantrel&) = delete;

  std::string tr(std::string_view key, const TextArgs& values = {}) const;
  std::vector<std::pair<MainChoice, std::string>> menu_items() const;

  Document load_settings() const;
  void save_settings();
  Document load_progress() const;
  void save_progress();
  // After a save failed: the "fail" sound and a line that the change holds
  // only until the game ends, queued behind what the change said. Each
  // failed save is told once; the screen loops call this after every input
  // and frame, the end of a run before its wait.
  void tell_unsaved_change();
  bool owned(std::string_view item) const;
  long long charges(std::string_view item) const;
  bool consume(std::string_view item);
  std::string selected_music_key() const;
  std::string selected_music_name() const;

  void run();
  MainChoice menu(const std::string& title, const std::vector<std::pair<MainChoice, std::string>>& items,
                  const std::string& music_state = "menu");

  void settings_menu();
  std::string setting_label(SettingRow row) const;
  void change_setting(SettingRow row, int delta);
  void set_language(const std::string& code);

  void shop_menu();
  std::string shop_label(const std::string& item) const;
  void buy_item(const std::string& item);

  void how_to_play();

  void play_game();
  long long save_run(long long score);

  Cue spawn_cue(double now, double difficulty);
  void announce_cue(const Cue& cue);

  void draw_screen(const std::string& title, const std::string& line, const std::string& footer);
  // Paints the frame's texts unless they are the ones the window already
  // shows whole.
  void show_screen(const ScreenText& text);
  // The window's picture was lost (exposed, hidden and shown again,
  // resized): the next frame paints it afresh.
  void picture_lost() { shown_.reset(); }
  // How many frames draw_screen has painted since start-up.
  std::size_t paint_count() const { return paints_; }
  // The window's size asked back and its surface fetched again after an
  // outside resize, which leaves the old surface unpresentable.
  void refresh_window_surface();
  SDL_Window* window() const { return window_.get(); }
  // The renderer's free fit_text (app/renderer.hpp), as the screens call it.
  SurfacePtr fit_text(const std::string& text, TTF_Font* font, int max_width, SDL_Color color) const;

  // Runs frames until the screen leaves, the window closes or the running
  // flag is clear: frame hook, show (painted only when changed), events,
  // then the frame clock for a timed screen, or for any other a sleep until
  // the next event.
  void screen_loop(const ScreenHooks& hooks);
  // An idle screen's sleep: until an event that a screen answers is queued
  // or the idle bound has passed. Changes of the keyboard focus met on the
  // way reach the speech at once; events no screen heeds are dropped.
  // Neither wakes the screen.
  void sleep_until_input(WindowEvents& events);
  // Runs a list screen on the frame loop until it leaves.
  void list_loop(const ListScreen& screen);
  // Plays the second half of a stereo preview: "target" hard right.
  void play_echo();
  // Arms the one-shot timer that posts STEREO_ECHO_EVENT 140 ms from now;
  // arming it again before it fires replaces the pending one.
  void arm_echo_timer();
  // Called with the texts of every frame that a screen loop shows, just
  // before showing them, whether or not they have to be painted again;
  // tests read the status lines through it.
  void set_draw_listener(std::function<void(const ScreenText&)> listener) { draw_listener_ = std::move(listener); }

  // Shuts down: music stopped, speech closed, media handles released, media
  // library closed. Runs once; later calls do nothing.
  void shutdown();

  // The program folder: the game's own files (its font) and, where it can
  // be written, the records and sounds.
  const std::filesystem::path& root() const { return root_; }
  // Where the records and the assets folder are: root(), or the fallback
  // folder when root() cannot be written.
  const std::filesystem::path& records_folder() const { return records_; }
  // False when neither the program folder nor a fallback could be made or
  // written: the game then plays with tones from memory and saves nothing.
  bool keeps_records() const { return keeps_records_; }
  Random& random() { return rng_; }

 private:
  MediaSession media_;  // first: shut down after every other member is gone
  std::filesystem::path root_;
  std::optional<std::filesystem::path> fallback_;
  std::filesystem::path records_;  // root_ or *fallback_, chosen by check_folder
  std::shared_ptr<Clock> time_;
  Random rng_;
  DownloadConfig download_;
  WindowPtr window_;
  SDL_TimerID echo_timer_ = 0;
  std::function<void(const ScreenText&)> draw_listener_;
  // The texts on the window, painted and presented whole; nothing before
  // the first paint and after the picture was lost.
  std::optional<ScreenText> shown_;
  std::size_t paints_ = 0;
  bool shut_down_ = false;
  bool keeps_records_ = true;
  std::function<std::chrono::system_clock::time_point()> calendar_;
  // A record that could not be read and could not be moved aside either is
  // never saved over: the player's only copy may still be in it.
  bool settings_left_alone_ = false;
  bool progress_left_alone_ = false;
  // Texts of start-up the player must hear (text key and its values),
  // said once, queued after the main menu's first entry speech.
  std::vector<std::pair<std::string, TextArgs>> notices_;

  bool ask_before_fetching_ = false;

  void check_folder();
  // The records as a start takes them: unreadable files kept aside, the
  // previous save loaded in their place, and the player told.
  Document start_settings();
  Document start_progress();
  // "settings" or "progress": what the start found of that record, said.
  void queue_record_notices(const std::string& record, const std::filesystem::path& path, const RecordLoad& load);
  void say_notices();
  // The player's answer to the first start's question, kept in settings.json
  // under FETCH_ANSWER_KEY: "fetch", "tones", or empty when not yet asked.
  std::string fetch_answer() const;
  void ask_to_fetch();
  void fetch_assets();
  bool unsaved_change_ = false;  // a save failed and the player was not told yet
  Document unsaved_settings_;     // the record of the last failed save, or null
  Document unsaved_progress_;
  void note_save(bool saved, const Document& record, Document& last_unsaved);

 public:
  // The fields every screen works on. Public on purpose: the helpers each
  // subsystem's file keeps beside its members (the run's rules, the
  // settings rows) and the tests work on them directly, and none of them
  // holds an invariant that an accessor would guard.
  SDL_Surface* screen = nullptr;  // owned by the window
  Clock* clock = nullptr;         // the frame clock (frame_wait)
  FontPtr font;
  FontPtr small_font;
  Document settings;
  Document progress;
  std::unique_ptr<Speaker> speaker;
  std::unique_ptr<SoundBank> sound;
  std::unique_ptr<MusicBank> music;
  bool running = false;
};

// The game's entry: start-up, the main loop, shutdown. Returns the exit
// status: 0 after a normal end, 1 when start-up failed.
int main();

}  // namespace zelvane
