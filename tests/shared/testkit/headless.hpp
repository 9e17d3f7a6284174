#pragma once
// The game without a screen, a sound card, a speech service or a network, as
// the tests, the benchmarks, the fuzz targets and the soak all run it: SDL's
// dummy drivers, a speech client pointed at a socket that does not exist, a
// temporary program folder holding the fallback tones, and downloads sent to
// a loopback port where nothing listens. No GoogleTest here: the benchmarks,
// the fuzz targets and the soak link this too.
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/vantrel.hpp"

namespace zelvane::testing {

// The variables of scripts/headless_env.sh, in its order.
const std::vector<std::pair<std::string, std::string>>& headless_environment();

// Whether use_headless_environment keeps a value the process already has.
enum class ExistingValues { keep, replace };

// Puts headless_environment() into the process's environment, before SDL or
// the speech client reads it. The tests keep values already set, so that one
// test's CTest environment may pick another driver; a fuzz target replaces
// them, so that nothing it is started with reaches a real device.
void use_headless_environment(ExistingValues existing = ExistingValues::keep);

// Sets environment variables for the life of the object and puts the old
// values back (or removes them) afterwards, so that one test's driver or
// speech socket never leaks into the next test of the same process.
class EnvOverride {
 public:
  explicit EnvOverride(const std::vector<std::pair<std::string, std::string>>& values);
  ~EnvOverride();
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh folder (prefix-XXXXXX under base), removed with all it holds at the
// end, even where a test took its permissions away.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "zelvane-test",
                   const std::filesystem::path& base = std::filesystem::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A folder in memory where the system has one (/dev/shm), else the
// temporary folder: for files written so often that fsync would dominate.
std::filesystem::path memory_folder();

// Writes the six fallback tones into root/assets/sounds, as a first start
// without a network leaves them.
void add_fallback_tones(const std::filesystem::path& root);

// Downloads that fail at once: nothing listens on port 9 of this machine,
// and nothing headless ever reaches beyond the loopback address.
DownloadConfig offline_downloads();

// The platform of a headless game in root: no speech facility, offline
// downloads, this seed, and the clock given (nothing: the system clock).
Platform headless_platform(const std::filesystem::path& root, std::uint64_t seed,
                           std::shared_ptr<Clock> clock = nullptr);

// Real SDL events pushed into the queue, as a player's keys and window would.
void push_key(SDL_Keycode key, bool repeat = false);
void push_key_up(SDL_Keycode key);
void push_close();
void push_echo();
void push_mouse_click();

}  // namespace zelvane::testing
