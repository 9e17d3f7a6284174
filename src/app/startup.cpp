/*
 * Brings the game up, runs the main menu loop and takes everything down again. The constructor
 * starts the media library and the window, settles which folder keeps the records, then loads the
 * fonts and records from which speech, sound and music are set up. A failure on the way leaves as
 * an exception, which main prints and turns into status 1. Once built, the game stays in run until
 * the player quits, and shutdown releases what was acquired.
 */
#include <array>
#include <exception>
#include <system_error>

#include "app/vantrel.hpp"
#include "audio/speaker.hpp"
#include "audio/sound_bank.hpp"
#include "audio/music_bank.hpp"
#include "records/progress.hpp"
#include "records/settings.hpp"
#include "support/console.hpp"
#include "support/files.hpp"
#include "support/path_text.hpp"

namespace zelvane {
namespace {

// The mixer's output format: 44100 Hz, signed 16-bit native-order samples,
// stereo, a 512-frame buffer (about 12 ms, short enough for cues to feel
// immediate).
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
constexpr int kMixBufferFrames = 512;

}  // namespace

void MediaSession::start() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    throw StartupError(std::string("Cannot start SDL: ") + SDL_GetError());
  }
  // Each flag is set only once its part is up, so shutdown undoes just what was started.
  sdl_ = true;
  // Audio is started apart from video because the game can go on without it: a failure here only
  // prints a line, while a failed SDL_Init or TTF_Init throws.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    Mix_Init(MIX_INIT_OGG);
    audio_open_ = Mix_OpenAudio(kMixRate, AUDIO_S16SYS, kMixChannels, kMixBufferFrames) == 0;
  }
  if (!audio_open_) {
    print_error(std::string("No audio device, playing without sound effects and music: ") + SDL_GetError());
  }
  if (TTF_Init() != 0) throw StartupError(std::string("Cannot start SDL_ttf: ") + TTF_GetError());
  ttf_ = true;
}

void MediaSession::shutdown() {
  if (ttf_) TTF_Quit();
  if (audio_open_) Mix_CloseAudio();
  if (sdl_) {
    Mix_Quit();
    SDL_Quit();
  }
  // Cleared so that a second call finds nothing left to undo.
  ttf_ = audio_open_ = sdl_ = false;
}

// A clock, seed or calendar the platform leaves out is replaced by the system's. The order of the
// body matters: the media library comes before the window and fonts, and the settings before the
// speaker and banks that read them.
Vantrel::Vantrel(Platform platform)
    : root_(std::move(platform.root)),
      fallback_(std::move(platform.fallback)),
      records_(root_),
      time_(platform.clock ? std::move(platform.clock) : std::shared_ptr<Clock>(make_system_clock())),
      rng_(platform.seed ? Random(*platform.seed) : Random::unseeded()),
      download_(std::move(platform.download)),
      calendar_(platform.calendar ? std::move(platform.calendar) : [] { return std::chrono::system_clock::now(); }),
      ask_before_fetching_(platform.ask_before_fetching) {
  prepare_process();
  media_.start();
  window_.reset(SDL_CreateWindow("Zelvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WINDOW_WIDTH,
                                 WINDOW_HEIGHT, SDL_WINDOW_SHOWN));
  if (!window_) throw StartupError(std::string("Cannot open the window: ") + SDL_GetError());
  screen = SDL_GetWindowSurface(window_.get());
  if (screen == nullptr) throw StartupError(std::string("Cannot draw in the window: ") + SDL_GetError());
  clock = time_.get();
  // Must come before the records are loaded: it may move records_ to the fallback folder or clear
  // keeps_records_, and both decide how start_settings and start_progress work and whether
  // downloads stay enabled.
  check_folder();
  font = open_font(root_, LARGE_FONT_SIZE);
  small_font = open_font(root_, SMALL_FONT_SIZE);
  settings = start_settings();
  progress = start_progress();
  speaker = std::make_unique<Speaker>(setting_flag(settings, "speech"), setting_number(settings, "speech_rate"),
                                      platform.speech);
  speaker->set_language(setting_text(settings, "language"));
  if (platform.braille) speaker->attach_braille(platform.braille(window_.get()));
  // Nothing is fetched into a folder that cannot keep it, nor before the
  // player said yes where the game asks first.
  if (!keeps_records_ || (ask_before_fetching_ && fetch_answer() != "fetch")) download_.enabled = false;
  const auto assets = records_ / "assets";
  sound = std::make_unique<SoundBank>(setting_number(settings, "master_volume"),
                                      setting_number(settings, "stereo_width"), assets, download_);
  // The setting alone is not enough: the alternate theme also has to be owned in the progress
  // record.
  sound->set_theme(owned("audio_theme") && setting_text(settings, "audio_theme") == "alternate");
  music = std::make_unique<MusicBank>(setting_flag(settings, "music_enabled"), setting_number(settings, "music_volume"),
                                      assets, download_);
  running = true;
}

Vantrel::~Vantrel() { shutdown(); }

// Tries root_, then the fallback, and otherwise turns record keeping off. Only records_ moves; the
// fonts are still looked up under root_.
void Vantrel::check_folder() {
  const auto problem = folder_problem(root_);
  if (!problem) return;
  // Tried as the program folder was, by writing in it; said once, queued
  // behind the main menu's entry like every notice.
  if (fallback_ && !folder_problem(*fallback_)) {
    records_ = *fallback_;
    notices_.push_back({"records_elsewhere", {{"folder", path_utf8(records_)}}});
    return;
  }
  keeps_records_ = false;
  const std::string folder = path_utf8(root_);
  print_error("Cannot keep anything in the program folder " + folder + ": " + *problem +
              "; playing with tones from memory and saving nothing");
  notices_.push_back({"folder_unusable", {{"folder", folder}}});
}

// Lines the game says on its own, so each waits for the one before.
void Vantrel::say_notices() {
  for (const auto& [key, values] : notices_) speaker->say_after(tr(key, values));
  // Emptied so that a later call does not repeat them.
  notices_.clear();
}

// Built anew on each pass of the main loop, so the labels go through tr again after a submenu
// returns.
std::vector<std::pair<MainChoice, std::string>> Vantrel::menu_items() const {
  return {{MainChoice::StartGame, tr("start_game")},
          {MainChoice::Shop, tr("shop")},
          {MainChoice::Settings, tr("settings")},
          {MainChoice::HowToPlay, tr("how_to_play")},
          {MainChoice::Quit, tr("quit")}};
}

void Vantrel::run() {
  struct ShutdownGuard {
    Vantrel& game;
    // Runs on a normal return and on an exception alike, so the media is taken down before the
    // caller sees either.
    ~ShutdownGuard() { game.shutdown(); }
  } guard{*this};

  if (ask_before_fetching_ && keeps_records_ && fetch_answer().empty()) ask_to_fetch();
  // The question may have ended the game, so leave before any music or speech starts.
  if (!running) return;
  music->play(selected_music_key());
  speaker->say(tr("main_intro"));
  sound->play("start");
  while (running) {
    switch (menu(tr("main_menu"), menu_items(), selected_music_key())) {
      case MainChoice::StartGame:
        play_game();
        break;
      case MainChoice::Shop:
        shop_menu();
        break;
      case MainChoice::Settings:
        settings_menu();
        break;
      case MainChoice::HowToPlay:
        how_to_play();
        break;
      case MainChoice::Quit:
        running = false;
        return;
    }
    // The key is read from the settings again, so a track changed in a submenu is taken up here.
    music->play(selected_music_key());
  }
}

void Vantrel::shutdown() {
  // Both run's guard and the destructor call this; the flag lets only the first call do the work.
  if (shut_down_) return;
  shut_down_ = true;
  // An id of 0 means no timer is pending. It is removed first, so it is not left waiting while the
  // rest is torn down.
  if (echo_timer_ != 0) SDL_RemoveTimer(echo_timer_);
  echo_timer_ = 0;
  if (music) {
    music->stop();
    music->release();
  }
  if (speaker) speaker->close();
  if (sound) sound->release();
  // Fonts must be closed before TTF_Quit and the window destroyed before SDL_Quit, so media_ is
  // shut down last.
  small_font.reset();
  font.reset();
  // The surface belongs to the window and goes with it, so the pointer is dropped first.
  screen = nullptr;
  window_.reset();
  media_.shutdown();
}

int main() {
  std::unique_ptr<Vantrel> game;
  // Construction has a try of its own because its message is printed as it stands, while one from
  // the running game gets a prefix.
  try {
    game = std::make_unique<Vantrel>();
  } catch (const std::exception& error) {
    print_error(error.what());
    return 1;
  }
  // A failure that escapes the main loop is caught here only so that the
  // loop's shutdown runs on the way out (an uncaught exception would end
  // the process without unwinding); it then ends the game with status 1.
  try {
    game->run();
  } catch (const std::exception& error) {
    print_error(std::string("Zelvane stopped: ") + error.what());
    return 1;
  }
  return 0;
}

}  // namespace zelvane
