/*
 * Runs the game on scripted time and records what it puts out. The clock moves its own time
 * forward instead of waiting, and runs the actions a test has scheduled as frames and seconds
 * pass. The speech and braille recorders, the stream captures and the listeners append to logs
 * that the test reads. TestGame joins these: it writes the files, fills in the platform, builds
 * the game, attaches the listeners and then marks where the start-up output ends.
 */
#include "testkit/test_game.hpp"

#include <iostream>

namespace zelvane::testing {

void ScriptedClock::sleep(double seconds) {
  sleeps.push_back(seconds);
  // A zero or negative sleep is logged but never turns time back. The frame count stays put, so
  // only timed actions can fall due here.
  if (seconds > 0.0) time += seconds;
  run_timed_actions();
}

void ScriptedClock::frame_wait() {
  ++frame_waits;
  pass_frame();
}

void ScriptedClock::wait_for_event(EventQueue& events, double seconds) {
  // An event already pending means that no frame passes; one pushed by an action ends the wait
  // after that frame.
  const double until = time + seconds;
  // A hair under the end, so that rounding never adds a frame.
  while (!events.pending() && time < until - 1e-9) pass_frame();
}

void ScriptedClock::pass_frame() {
  time += kFrame;
  ++frames;
  // The count has already gone up, so an action for frame 5 runs in the pass that makes it 5. One
  // added for a frame already reached is not picked up.
  auto range = actions_.equal_range(frames);
  std::vector<std::function<void()>> due;
  for (auto it = range.first; it != range.second; ++it) due.push_back(it->second);
  // Taken out before running, so that an action may schedule others without disturbing this range.
  actions_.erase(range.first, range.second);
  for (auto& action : due) action();
  run_timed_actions();
  // A game that would run on is asked to close, and only once; hit_limit records that the script
  // ran out.
  if (frames >= max_frames && !hit_limit) {
    hit_limit = true;
    push_close();
  }
}

void ScriptedClock::at_frame(int frame, std::function<void()> action) {
  actions_.emplace(frame, std::move(action));
}

void ScriptedClock::at_time(double when, std::function<void()> action) {
  timed_actions_.emplace(when, std::move(action));
}

void ScriptedClock::run_timed_actions() {
  // Actions due exactly now are included. One added by a running action waits for the next call,
  // even if it is already due.
  const auto end = timed_actions_.upper_bound(time);
  std::vector<std::function<void()>> due;
  for (auto it = timed_actions_.begin(); it != end; ++it) due.push_back(it->second);
  timed_actions_.erase(timed_actions_.begin(), end);
  for (auto& action : due) action();
}

namespace {

// Writes into a log it shares with the test, so the record outlives the facility.
class RecordingFacility : public SpeechFacility {
 public:
  explicit RecordingFacility(std::shared_ptr<SpeechLog> log) : log_(std::move(log)) {}
  void speak(const std::string& text, bool interrupt, bool answers_key) override {
    log_->spoken.push_back({text, interrupt, answers_key});
  }
  void set_rate(int percent_change) override { log_->rates.push_back(percent_change); }
  void set_language(const std::string& code) override { log_->languages.push_back(code); }
  void set_in_front(bool in_front) override { log_->in_front.push_back(in_front); }
  void close() override { ++log_->closes; }
  bool follows_rate() const override { return log_->follows_rate; }

 private:
  std::shared_ptr<SpeechLog> log_;
};

}  // namespace

SpeechFactory recording_speech(std::shared_ptr<SpeechLog> log) {
  return [log]() -> std::unique_ptr<SpeechFacility> {
    // Shows that the factory was called, even if nothing is ever spoken.
    log->created = true;
    return std::make_unique<RecordingFacility>(log);
  };
}

// The stream's former buffer is kept and put back at the end, so nested captures must end in
// reverse order.
StdoutCapture::StdoutCapture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}

StdoutCapture::~StdoutCapture() { std::cout.rdbuf(old_); }

StderrCapture::StderrCapture() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}

StderrCapture::~StderrCapture() { std::cerr.rdbuf(old_); }

GameOptions with_records(std::string settings_json, std::string progress_json) {
  GameOptions options;
  options.settings_json = std::move(settings_json);
  options.progress_json = std::move(progress_json);
  return options;
}

std::vector<std::string> StdoutCapture::lines() const {
  std::vector<std::string> result;
  std::istringstream in(buffer_.str());
  // A last line without a newline is still listed, and empty output gives no lines.
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

namespace {

class RecordingBraille final : public BrailleSink {
 public:
  explicit RecordingBraille(std::shared_ptr<BrailleLog> log) : log_(std::move(log)) {}
  void show(const std::string& text, bool interrupt) override { log_->shown.emplace_back(text, interrupt); }
  void show_status(const std::string& text) override { log_->statuses.push_back(text); }
  void close() override { ++log_->closes; }

 private:
  std::shared_ptr<BrailleLog> log_;
};

}  // namespace

BrailleFactory recording_braille(std::shared_ptr<BrailleLog> log) {
  return [log](SDL_Window*) { return std::make_unique<RecordingBraille>(log); };
}

TestGame::TestGame(GameOptions options) {
  if (!options.settings_json.empty()) write_bytes(root() / "settings.json", options.settings_json);
  if (!options.progress_json.empty()) write_bytes(root() / "progress.json", options.progress_json);
  if (options.fallback_sounds) add_fallback_tones(root());
  // Runs after the files above are written, so it can change or remove them, and before the game
  // exists.
  if (options.before_start) options.before_start(root());
  Platform platform;
  platform.root = root();
  if (options.unusable_folder) {
    // No folder can be made beneath a plain file, so this root fails whatever the user's
    // permissions are.
    write_bytes(root() / "plain-file", "");
    platform.root = root() / "plain-file" / "zelvane";
  }
  platform.fallback.reset();
  if (options.fallback_folder) platform.fallback = root() / *options.fallback_folder;
  platform.clock = clock_;
  platform.calendar = [now = options.calendar] { return now; };
  platform.seed = options.seed;
  if (options.speech_factory) {
    platform.speech = options.speech_factory;
  } else {
    platform.speech = options.speech_facility ? recording_speech(speech) : SpeechFactory{};
  }
  platform.braille = options.braille_factory;
  platform.download = options.download;
  platform.ask_before_fetching = options.ask_before_fetching;
  game_ = std::make_unique<Vantrel>(std::move(platform));
  // The listeners can only be attached to a finished game, so what it plays while being built is
  // not in these logs.
  game_->sound->set_listener([this](const PlayedSound& played) { sounds.push_back(played); });
  game_->music->set_listener([this](const std::string& state) { music_requests.push_back(state); });
  game_->set_draw_listener([this](const ScreenText& text) { drawn.push_back(text); });
  startup_count_ = out_.lines().size();
}

TestGame::~TestGame() {
  // The game goes first, while the logs and the output capture its listeners and printing use
  // still exist.
  game_.reset();
}

std::vector<std::string> TestGame::lines() const {
  auto all = out_.lines();
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(startup_count_, all.size())), all.end()};
}

std::vector<std::string> TestGame::startup_lines() const {
  auto all = out_.lines();
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(startup_count_, all.size()))};
}

std::vector<std::string> TestGame::take_lines() {
  auto all = lines();
  // Counts from the end of the start-up lines. After three lines the first call returns all three;
  // after two more the next returns just those two.
  std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(taken_, all.size())), all.end());
  taken_ = all.size();
  return fresh;
}

// A missing file reads as empty, so the two cannot be told apart here.
std::string TestGame::read_file(const std::string& name) const { return read_bytes(root() / name).value_or(""); }

std::vector<std::string> spoken_texts(const SpeechLog& log) {
  std::vector<std::string> texts;
  for (const auto& spoken : log.spoken) texts.push_back(spoken.text);
  return texts;
}

std::vector<std::string> spoken_texts(const TestGame& t) { return spoken_texts(*t.speech); }

std::vector<std::string> sound_names(const TestGame& t) {
  std::vector<std::string> names;
  for (const auto& sound : t.sounds) names.push_back(sound.name);
  return names;
}

std::filesystem::path source_path(const std::string& relative) {
  return std::filesystem::path(ZELVANE_SOURCE_DIR) / relative;
}

}  // namespace zelvane::testing
