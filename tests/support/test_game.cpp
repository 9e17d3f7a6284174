#include "support/test_game.hpp"

#include <stdlib.h>

#include <fstream>
#include <iostream>
#include <stdexcept>

#include "audio/tone.hpp"

namespace zelvane::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelvane-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void ScriptedClock::sleep(double seconds) {
  sleeps.push_back(seconds);
  if (seconds > 0.0) time += seconds;
}

void ScriptedClock::frame_wait() {
  time += kFrame;
  ++frames;
  auto range = actions_.equal_range(frames);
  std::vector<std::function<void()>> due;
  for (auto it = range.first; it != range.second; ++it) due.push_back(it->second);
  actions_.erase(range.first, range.second);
  for (auto& action : due) action();
  if (frames >= max_frames && !hit_limit) {
    hit_limit = true;
    push_close();
  }
}

void ScriptedClock::at_frame(int frame, std::function<void()> action) {
  actions_.emplace(frame, std::move(action));
}

namespace {

class RecordingOutput : public SpeechOutput {
 public:
  explicit RecordingOutput(std::shared_ptr<SpeechLog> log) : log_(std::move(log)) {}
  bool has_rate_setter() const override { return true; }
  void set_rate(int percent_change) override { log_->rates.push_back(percent_change); }
  bool has_close() const override { return true; }
  void close() override { ++log_->closes; }

 private:
  std::shared_ptr<SpeechLog> log_;
};

class RecordingFacility : public SpeechFacility {
 public:
  explicit RecordingFacility(std::shared_ptr<SpeechLog> log) : log_(log), output_(log) {}
  void speak(const std::string& text, bool interrupt) override {
    if (log_->reject_interrupt) {
      ++log_->rejected;
      throw InterruptNotAccepted();
    }
    log_->spoken.push_back({text, interrupt});
  }
  void speak(const std::string& text) override { log_->spoken.push_back({text, false}); }
  void set_language(const std::string& code) override { log_->languages.push_back(code); }
  std::vector<SpeechOutput*> outputs() override { return {&output_}; }

 private:
  std::shared_ptr<SpeechLog> log_;
  RecordingOutput output_;
};

void push_event(SDL_Event& event) {
  if (SDL_PushEvent(&event) < 0) throw std::runtime_error(std::string("SDL_PushEvent: ") + SDL_GetError());
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

DownloadConfig offline_downloads() {
  DownloadConfig config;
  config.base_url = "https://127.0.0.1:9";
  config.timeout_seconds = 2;
  return config;
}

SpeechFactory recording_speech(std::shared_ptr<SpeechLog> log) {
  return [log]() -> std::unique_ptr<SpeechFacility> {
    log->created = true;
    return std::make_unique<RecordingFacility>(log);
  };
}

void push_key(SDL_Keycode key, bool repeat) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  push_event(event);
}

void push_key_up(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  event.key.keysym.sym = key;
  push_event(event);
}

void push_close() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  push_event(event);
}

void push_echo() {
  SDL_Event event{};
  event.type = STEREO_ECHO_EVENT;
  push_event(event);
}

void push_mouse_click() {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = SDL_PRESSED;
  push_event(event);
}

StdoutCapture::StdoutCapture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}

StdoutCapture::~StdoutCapture() { std::cout.rdbuf(old_); }

std::vector<std::string> StdoutCapture::lines() const {
  std::vector<std::string> result;
  std::istringstream in(buffer_.str());
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

TestGame::TestGame(GameOptions options) {
  if (!options.settings_json.empty()) write_text(root() / "settings.json", options.settings_json);
  if (!options.progress_json.empty()) write_text(root() / "progress.json", options.progress_json);
  if (options.fallback_sounds) {
    std::filesystem::create_directories(root() / "assets" / "sounds");
    generate_fallbacks(root() / "assets" / "sounds");
  }
  Platform platform;
  platform.root = root();
  platform.clock = clock_;
  platform.seed = options.seed;
  if (options.speech_factory) {
    platform.speech = options.speech_factory;
  } else {
    platform.speech = options.speech_facility ? recording_speech(speech) : SpeechFactory{};
  }
  platform.download = offline_downloads();
  game_ = std::make_unique<Vantrel>(std::move(platform));
  game_->sound->set_listener([this](const PlayedSound& played) { sounds.push_back(played); });
  game_->music->set_listener([this](const std::string& state) { music_requests.push_back(state); });
  game_->set_draw_listener([this](const ScreenText& text) { drawn.push_back(text); });
  startup_count_ = out_.lines().size();
}

TestGame::~TestGame() {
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
  std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(taken_, all.size())), all.end());
  taken_ = all.size();
  return fresh;
}

std::string TestGame::read_file(const std::string& name) const {
  std::ifstream in(root() / name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::filesystem::path source_path(const std::string& relative) {
  return std::filesystem::path(ZELVANE_SOURCE_DIR) / relative;
}

}  // namespace zelvane::testing
