#include "audio/music_bank.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "audio/mixer.hpp"
#include "support/console.hpp"
#include "support/path_text.hpp"

namespace zelvane {

const std::vector<MusicTrack> MUSIC_DOWNLOADS = {
    {"menu", "menu.ogg", "/sites/default/files/menu.ogg"},
    {"shop", "simple_loop.ogg", "/sites/default/files/simple_loop.ogg"},
    {"game", "battle_music_01-loop.ogg", "/sites/default/files/battle_music_01-loop.ogg"},
    {"zarid", "menumusicloop-zarid.ogg", "/sites/default/files/menumusicloop-zarid.ogg"},
    {"vodadu", "levelmusicloop-vodadu.ogg", "/sites/default/files/levelmusicloop-vodadu.ogg"},
    {"island", "feel_good_island_loop.ogg", "/sites/default/files/feel_good_island_loop.ogg"},
    {"settings", "heroic_pressure_-_short_-_ombrelin.ogg",
     "/sites/default/files/heroic_pressure_-_short_-_ombrelin.ogg"},
};

namespace {

const MusicTrack* find_track(const std::string& state) {
  for (const auto& track : MUSIC_DOWNLOADS) {
    if (track.state == state) return &track;
  }
  return nullptr;
}

// The mixer's music volume, 0..MIX_MAX_VOLUME, for a volume of 0.0..1.0.
int mixer_volume(double volume) { return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)); }

}  // namespace

MusicBank::MusicBank(bool enabled, double volume, const std::filesystem::path& assets_dir,
                     const DownloadConfig& download)
    : enabled_(enabled), volume_(std::clamp(volume, 0.0, 1.0)), music_dir_(assets_dir / "music"), download_(download) {
  std::error_code ec;
  std::filesystem::create_directories(music_dir_, ec);
  _prepare_music();
}

void MusicBank::_prepare_music() {
  if (download_.enabled) fetch_missing();
}

void MusicBank::fetch_missing() { prepare_music(music_dir_, download_); }

std::size_t MusicBank::tracks_present() const {
  std::size_t present = 0;
  for (const auto& track : MUSIC_DOWNLOADS) {
    std::error_code ec;
    if (std::filesystem::exists(music_dir_ / track.file, ec)) ++present;
  }
  return present;
}

void MusicBank::set_enabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled_) stop();
}

void MusicBank::set_volume(double volume) {
  volume_ = std::clamp(volume, 0.0, 1.0);
  if (mixer_is_open()) Mix_VolumeMusic(mixer_volume(volume_));
}

void MusicBank::play(const std::string& state) {
  if (listener_) listener_(state);
  if (!enabled_) return;
  if (current_ == state && Mix_PlayingMusic() != 0) return;
  const MusicTrack* track = find_track(state);
  std::error_code ec;
  // A missing track leaves whatever plays playing; with no audio device
  // nothing can play, and that is no failure worth a line either.
  if (track == nullptr || !std::filesystem::exists(music_dir_ / track->file, ec) || !mixer_is_open()) {
    current_.reset();
    return;
  }
  if (_start(music_dir_ / track->file)) {
    current_ = state;
  } else {
    print_line(std::string("Music skipped: ") + Mix_GetError());
    current_.reset();
  }
}

bool MusicBank::_start(const std::filesystem::path& file) {
  // A file that does not load leaves the stream loaded before in place,
  // still playing if it was.
  MusicPtr loaded{Mix_LoadMUS(path_utf8(file).c_str())};
  if (!loaded) return false;
  // Freeing the stream loaded before stops it, if it still plays.
  stream_ = std::move(loaded);
  Mix_VolumeMusic(mixer_volume(volume_));
  return Mix_PlayMusic(stream_.get(), -1) == 0;
}

void MusicBank::stop() {
  if (mixer_is_open()) Mix_HaltMusic();
  current_.reset();
}

void MusicBank::release() {
  stop();
  stream_.reset();
}

}  // namespace zelvane
