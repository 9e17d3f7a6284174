#pragma once
// Looping background music: one streamed track at a time.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/download.hpp"
#include "audio/sdl_handles.hpp"

namespace zelvane {

struct MusicTrack {
  std::string state;
  std::string file;
  std::string url_path;  // on the asset host
};

// Music state to its file in assets/music and its path on the asset host.
extern const std::vector<MusicTrack> MUSIC_DOWNLOADS;

// Called on every play request with the state asked for; for tests.
using MusicListener = std::function<void(const std::string& state)>;

class MusicBank {
 public:
  // volume is limited to 0.0..1.0. Fetches every missing track first.
  // Without an audio device the bank keeps its fields but plays nothing and
  // reports nothing.
  MusicBank(bool enabled, double volume, const std::filesystem::path& assets_dir, const DownloadConfig& download = {});

  void set_enabled(bool enabled);
  void set_volume(double volume);
  void play(const std::string& state);
  void stop();
  // Frees the loaded stream; called at shutdown, before the mixer closes.
  void release();

  // Fetches every missing track now (see prepare_music).
  void fetch_missing();
  // How many tracks of MUSIC_DOWNLOADS the music folder holds.
  std::size_t tracks_present() const;

  void set_listener(MusicListener listener) { listener_ = std::move(listener); }

  bool enabled() const { return enabled_; }
  double volume() const { return volume_; }
  const std::optional<std::string>& current() const { return current_; }

 private:
  void _prepare_music();
  // Loads the file as the stream and starts it looping without end; false
  // on failure, with the mixer's error text left in Mix_GetError.
  bool _start(const std::filesystem::path& file);

  bool enabled_;
  double volume_;
  std::optional<std::string> current_;
  std::filesystem::path music_dir_;
  DownloadConfig download_;
  MusicPtr stream_;
  MusicListener listener_;
};

}  // namespace zelvane
