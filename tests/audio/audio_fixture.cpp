#include "audio/audio_fixture.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <stdio.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "app/c_handle.hpp"

namespace zelvane::testing {
namespace {

using PipePtr = CHandle<FILE, pclose>;

}  // namespace

DiskMixer::DiskMixer(const std::filesystem::path& output, int delay_ms)
    : env_({{"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", output.string()},
            {"SDL_DISKAUDIODELAY", std::to_string(delay_ms)}}) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw std::runtime_error(SDL_GetError());
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error(Mix_GetError());
  }
  open_ = true;
  if (std::string(SDL_GetCurrentAudioDriver()) != "disk") throw std::runtime_error("disk audio driver not in use");
}

DiskMixer::~DiskMixer() { close(); }

void DiskMixer::close() {
  if (!open_) return;
  open_ = false;
  Mix_HaltMusic();
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string run_command(const std::string& command) {
  PipePtr pipe{popen(command.c_str(), "r")};
  if (!pipe) throw std::runtime_error("popen failed: " + command);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  return out;
}

std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void make_ogg(const std::filesystem::path& path, double seconds, int frequency) {
  run_command("sox -n -r 8000 -c 1 " + quoted(path) + " synth " + std::to_string(seconds) + " sine " +
              std::to_string(frequency) + " 2>&1");
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == 0 || ec) throw std::runtime_error("sox made no " + path.string());
}

std::vector<StereoFrame> read_stereo_s16(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<StereoFrame> frames;
  for (StereoFrame frame; in.read(reinterpret_cast<char*>(&frame), sizeof frame);) frames.push_back(frame);
  return frames;
}

}  // namespace zelvane::testing
