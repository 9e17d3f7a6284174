// The floor of the benchmark figures: the least an SDL2 program must do to
// show what the game's main menu shows. It opens the same 820 x 390 window,
// the mixer at 44100 Hz, signed 16-bit, stereo, 512-frame buffer, and the
// font unifont_jp.otf at 34 and 26, and presents the menu's three text lines
// at 60 frames a second, rendering them every frame as the game does. A key
// press plays one sound, so that the key-to-sound latency has a floor too.
//
// Usage: floor [sound file] [font file] [menu|run] [music file]
// With "run" it draws the three texts of a run's frame (title, status line,
// key help) instead of the main menu's, so that a run's frame cost is held
// against the same drawing. A music file is streamed in a loop, as the
// game's menu streams its track. Prints "Main Menu. Start Game." on standard
// output right before its first frame, like the game, and on exit the median
// and 99th percentile of its work per frame (everything but the wait), in
// wall time and in this thread's CPU time, on standard error. Ends on
// Escape, a window close or SIGTERM.
#include <time.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct FontDeleter {
  void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
struct ChunkDeleter {
  void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
struct MusicDeleter {
  void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;
using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkDeleter>;
using MusicPtr = std::unique_ptr<Mix_Music, MusicDeleter>;

using Wall = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);

void draw_line(SDL_Surface* screen, TTF_Font* font, const char* text, SDL_Color color, int x, int y) {
  SurfacePtr line{TTF_RenderUTF8_Blended(font, text, color)};
  if (!line) return;
  SDL_Rect place{x, y, line->w, line->h};
  SDL_BlitSurface(line.get(), nullptr, screen, &place);
}

// The three texts of a frame.
struct Texts {
  const char* title;
  const char* line;
  const char* footer;
};
constexpr Texts kMenuTexts{"Main Menu", "Start Game", "Up and Down choose. Enter selects. Escape goes back."};
constexpr Texts kRunTexts{"Zelvane", "Score 1230   Lives 3   Time 120   Coins 45", "Listen. Left, Up, Right."};

void draw(SDL_Window* window, TTF_Font* font, TTF_Font* small_font, const Texts& texts) {
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 14, 18, 24));
  draw_line(screen, font, texts.title, {230, 235, 240, 255}, 32, 42);
  draw_line(screen, font, texts.line, {135, 220, 190, 255}, 32, 140);
  draw_line(screen, small_font, texts.footer, {160, 168, 178, 255}, 32, 280);
  SDL_UpdateWindowSurface(window);
}

double thread_cpu_us() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1e6 + static_cast<double>(used.tv_nsec) / 1e3;
}

// Handles the pending events; false once the program should end.
bool handle_events(Mix_Chunk* sound) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) return false;
    if (event.type != SDL_KEYDOWN || event.key.repeat) continue;
    if (event.key.keysym.sym == SDLK_ESCAPE) return false;
    if (sound != nullptr) Mix_PlayChannel(-1, sound, 0);
  }
  return true;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const char* sound_path = argc > 1 ? argv[1] : nullptr;
  const std::string font_path = argc > 2 ? argv[2] : "/usr/share/fonts/opentype/unifont/unifont_jp.otf";
  const Texts& texts = argc > 3 && std::string(argv[3]) == "run" ? kRunTexts : kMenuTexts;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER | SDL_INIT_AUDIO) != 0) return 1;
  Mix_Init(MIX_INIT_OGG);
  const bool audio = Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) == 0;
  if (TTF_Init() != 0) return 1;
  int status = 0;
  {
    WindowPtr window{SDL_CreateWindow("Zelvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 820, 390,
                                      SDL_WINDOW_SHOWN)};
    FontPtr font{TTF_OpenFont(font_path.c_str(), 34)};
    FontPtr small_font{TTF_OpenFont(font_path.c_str(), 26)};
    ChunkPtr sound{audio && sound_path != nullptr ? Mix_LoadWAV(sound_path) : nullptr};
    MusicPtr music{audio && argc > 4 ? Mix_LoadMUS(argv[4]) : nullptr};
    if (music) {
      Mix_VolumeMusic(MIX_MAX_VOLUME * 45 / 100);
      Mix_PlayMusic(music.get(), -1);
    }
    if (!window || !font || !small_font) {
      status = 1;
    } else {
      std::printf("Main Menu. Start Game.\n");
      std::fflush(stdout);
      std::vector<double> work_us;
      std::vector<double> cpu_us;
      auto last_frame = Wall::now();
      for (bool going = true; going;) {
        const auto started = Wall::now();
        const double cpu_started = thread_cpu_us();
        draw(window.get(), font.get(), small_font.get(), texts);
        going = handle_events(sound.get());
        work_us.push_back(std::chrono::duration<double, std::micro>(Wall::now() - started).count());
        cpu_us.push_back(thread_cpu_us() - cpu_started);
        // Paced like the game's frame clock: at least 1/60 s from one frame
        // wait's end to the next.
        const auto due = last_frame + kFrame;
        if (Wall::now() < due) std::this_thread::sleep_for(due - Wall::now());
        last_frame = Wall::now();
      }
      const auto warm_up = std::min<std::ptrdiff_t>(60, static_cast<std::ptrdiff_t>(work_us.size()));
      const std::vector<double> measured(work_us.begin() + warm_up, work_us.end());
      const std::vector<double> measured_cpu(cpu_us.begin() + warm_up, cpu_us.end());
      std::fprintf(stderr, "frame work: median %.1f us p99 %.1f us over %zu frames\n", percentile(measured, 0.5),
                   percentile(measured, 0.99), measured.size());
      std::fprintf(stderr, "frame CPU: median %.1f us p99 %.1f us\n", percentile(measured_cpu, 0.5),
                   percentile(measured_cpu, 0.99));
    }
  }
  TTF_Quit();
  if (audio) Mix_CloseAudio();
  Mix_Quit();
  SDL_Quit();
  return status;
}
