#pragma once
// A whole game, headless (testkit/headless.hpp): SDL's dummy drivers, a
// temporary program folder, a scripted frame clock that advances 1/60 s per
// frame in no wall time, a seeded generator, and every spoken line, sound
// and music request recorded.
#include <chrono>
#include <SDL.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/vantrel.hpp"
#include "audio/music_bank.hpp"
#include "audio/sound_bank.hpp"
#include "audio/speaker.hpp"
#include "testkit/test_files.hpp"
#include "testkit/headless.hpp"

namespace zelvane::testing {

// The frame clock of a test: each frame_wait advances time by 1/60 s and runs
// whatever the test scheduled for that frame. Frames count from 1: an action
// scheduled for frame n runs in the n-th frame, so the events it pushes
// are handled in frame n + 1. An idle screen's wait_for_event passes frames
// the same way, one each 1/60 s, until an event is queued (handled at that
// same time) or its time is up. After max_frames it closes the window, so a
// test that forgets to leave still ends.
class ScriptedClock : public Clock {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  double now() override { return time; }
  void sleep(double seconds) override;
  void frame_wait() override;
  void wait_for_event(EventQueue& events, double seconds) override;

  void at_frame(int frame, std::function<void()> action);
  // Runs the action in the first frame wait or sleep that brings the time
  // to `when` or past it, as an event that arrives during a wait.
  void at_time(double when, std::function<void()> action);
  // Schedules the action for the frame after the last one run so far.
  void next_frame(std::function<void()> action) { at_frame(frames + 1, std::move(action)); }

  double time = 1000.0;
  int frames = 0;       // frames passed, by frame_wait or while idle
  int frame_waits = 0;  // calls of frame_wait alone
  int max_frames = 20000;
  bool hit_limit = false;
  std::vector<double> sleeps;

 private:
  void run_timed_actions();

  std::multimap<int, std::function<void()>> actions_;
  std::multimap<double, std::function<void()>> timed_actions_;
  void pass_frame();
};

struct SpokenText {
  std::string text;
  bool interrupt;
  bool answers_key = false;
};

// What the recording speech facility received.
struct SpeechLog {
  std::vector<SpokenText> spoken;
  std::vector<int> rates;
  std::vector<std::string> languages;
  std::vector<bool> in_front;  // each change of the keyboard focus passed on
  int closes = 0;
  bool created = false;
  bool follows_rate = true;  // false: as a screen reader at the player's own rate
};

// A speech facility that records instead of speaking.
SpeechFactory recording_speech(std::shared_ptr<SpeechLog> log);

// What a braille display that records instead of showing was given.
struct BrailleLog {
  std::vector<std::pair<std::string, bool>> shown;  // text, interrupt
  std::vector<std::string> statuses;
  int closes = 0;
};

BrailleFactory recording_braille(std::shared_ptr<BrailleLog> log);

// 2026-12-18 10:15:00 UTC, the test game's date and time.
inline constexpr std::chrono::system_clock::time_point TEST_CALENDAR_TIME{
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 18} + std::chrono::hours{10} + std::chrono::minutes{15}};

struct GameOptions {
  std::string settings_json;      // written as settings.json when not empty
  std::string progress_json;      // written as progress.json when not empty
  bool fallback_sounds = true;    // put the six fallback tones in assets/sounds first
  std::uint64_t seed = 12345;
  bool speech_facility = true;    // false: the platform has no speech facility
  SpeechFactory speech_factory;   // when set: this facility, not the recording one
  // true: the program folder lies under a plain file, so it can be neither
  // made nor written, whoever runs the test (root included).
  bool unusable_folder = false;
  // When set: the folder, under root(), that takes the records and sounds
  // when the program folder cannot be written (on Windows the player's
  // %LOCALAPPDATA%\Zelvane); else none, as on Linux.
  std::optional<std::filesystem::path> fallback_folder;
  // true: the game of a system's package, which asks before fetching.
  bool ask_before_fetching = false;
  DownloadConfig download = offline_downloads();  // where fetches go
  BrailleFactory braille_factory; // when set: this braille display; else none
  // The date and time the game reads, which names a record kept aside.
  std::chrono::system_clock::time_point calendar = TEST_CALENDAR_TIME;
  // When set: called with the program folder, after the record files are
  // written and before the game starts (to put a FIFO there, say).
  std::function<void(const std::filesystem::path&)> before_start;
};

// Options of a game whose program folder starts with these record files
// (none where the text is empty).
GameOptions with_records(std::string settings_json, std::string progress_json = "");

// Captures std::cout line by line while it lives.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  std::vector<std::string> lines() const;
  // Forgets what was captured so far.
  void clear() { buffer_.str(""); }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

// Captures std::cerr while it lives.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

class TestGame {
 public:
  explicit TestGame(GameOptions options = {});
  ~TestGame();

  Vantrel& game() { return *game_; }
  Vantrel* operator->() { return game_.get(); }
  ScriptedClock& clock() { return *clock_; }
  // The temporary folder; the program folder itself unless unusable_folder.
  const std::filesystem::path& root() const { return dir_.path(); }
  // Lines printed since start-up ended; start-up's own lines (the download
  // failures of a folder without music) are in startup_lines.
  std::vector<std::string> lines() const;
  std::vector<std::string> startup_lines() const;
  // Lines printed since start-up ended or the last call of take_lines.
  std::vector<std::string> take_lines();
  // A file of the program folder; empty when it is absent.
  std::string read_file(const std::string& name) const;

  std::shared_ptr<SpeechLog> speech = std::make_shared<SpeechLog>();
  std::vector<PlayedSound> sounds;
  std::vector<std::string> music_requests;
  std::vector<ScreenText> drawn;  // the texts of every frame drawn, in order

 private:
  TempDir dir_;
  StdoutCapture out_;
  std::shared_ptr<ScriptedClock> clock_ = std::make_shared<ScriptedClock>();
  std::unique_ptr<Vantrel> game_;
  std::size_t startup_count_ = 0;
  std::size_t taken_ = 0;
};

// The texts spoken, in order.
std::vector<std::string> spoken_texts(const SpeechLog& log);
std::vector<std::string> spoken_texts(const TestGame& t);
// The names of the sounds played, in order.
std::vector<std::string> sound_names(const TestGame& t);

// The path of a file of the source tree, for fixtures kept in the repository.
std::filesystem::path source_path(const std::string& relative);

}  // namespace zelvane::testing
