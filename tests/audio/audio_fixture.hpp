#pragma once
// The fixture of the audio tests: a real mixer on a chosen SDL audio
// driver, files made by sox, and waits on the mixer's own thread, beside the
// whole headless game (testkit/test_game.hpp).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testkit/test_game.hpp"

namespace zelvane::testing {

// The mixer opened as the game opens it (44100 Hz, signed 16-bit, stereo,
// 512-frame buffer) on SDL's disk audio driver, which writes every mixed
// buffer to output as raw native-order S16 stereo frames. delay_ms is the
// pause per buffer: 1 runs the mixer about eleven times faster than real
// time, so tests spend little wall time on sound.
class DiskMixer {
 public:
  explicit DiskMixer(const std::filesystem::path& output, int delay_ms = 1);
  ~DiskMixer();
  DiskMixer(const DiskMixer&) = delete;
  DiskMixer& operator=(const DiskMixer&) = delete;
  // Closes the device, which flushes and closes the output file.
  void close();

 private:
  EnvOverride env_;
  bool open_ = false;
};

// Polls until the condition holds or the timeout passes; true if it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Runs a shell command and returns what it wrote to standard output.
std::string run_command(const std::string& command);

// Quotes a path for the shell.
std::string quoted(const std::filesystem::path& path);

// Writes a mono Ogg Vorbis file of a sine tone with sox.
void make_ogg(const std::filesystem::path& path, double seconds, int frequency = 440);

struct StereoFrame {
  std::int16_t left = 0;
  std::int16_t right = 0;
};

std::vector<StereoFrame> read_stereo_s16(const std::filesystem::path& path);

// Runs action in a forked child whose files may grow to at most max_bytes:
// a write beyond fails with EFBIG ("File too large") instead of killing the
// child, as SIGXFSZ is ignored there. Returns the text the action returned;
// throws std::runtime_error when the child did not end normally.
std::string text_under_file_size_limit(std::uintmax_t max_bytes, const std::function<std::string()>& action);

}  // namespace zelvane::testing
