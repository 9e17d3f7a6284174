#include "audio_fixture.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "support/c_handle.hpp"

namespace zelvane::testing {
namespace {

using PipePtr = CHandle<FILE, pclose>;

// Exit statuses of the child of text_under_file_size_limit.
constexpr int kChildDone = 0;
constexpr int kChildFailed = 3;

// Hands the child's text to the parent through a pipe, which the file size
// limit does not cover.
[[noreturn]] void run_child(int out_fd, std::uintmax_t max_bytes, const std::function<std::string()>& action) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{max_bytes, max_bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kChildFailed);
  const std::string text = action();
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t count = write(out_fd, text.data() + sent, text.size() - sent);
    if (count <= 0) _exit(kChildFailed);
    sent += static_cast<std::size_t>(count);
  }
  _exit(kChildDone);
}

std::string read_to_end(int fd) {
  std::string text;
  std::array<char, 4096> buffer;
  for (ssize_t count; (count = read(fd, buffer.data(), buffer.size())) != 0;) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return text;
}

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

std::string text_under_file_size_limit(std::uintmax_t max_bytes, const std::function<std::string()>& action) {
  std::array<int, 2> ends{};
  if (pipe(ends.data()) != 0) throw std::runtime_error("pipe failed");
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    run_child(ends[1], max_bytes, action);
  }
  close(ends[1]);
  const std::string text = child > 0 ? read_to_end(ends[0]) : "";
  close(ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) throw std::runtime_error("fork failed");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != kChildDone) {
    throw std::runtime_error("the child with a file size limit did not end normally");
  }
  return text;
}

}  // namespace zelvane::testing
