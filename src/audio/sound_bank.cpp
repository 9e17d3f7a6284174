#include "audio/sound_bank.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>

#include "app/console.hpp"
#include "audio/tone.hpp"

namespace zelvane {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool is_sound_name(const std::string& name) {
  const std::string low = lower(name);
  auto ends_with = [&](const std::string& ext) {
    return low.size() >= ext.size() && low.compare(low.size() - ext.size(), ext.size(), ext) == 0;
  };
  return ends_with(".ogg") || ends_with(".wav");
}

// True when the mixer is open; without an audio device nothing is decoded
// or played.
bool mixer_open() {
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
  return Mix_QuerySpec(&frequency, &format, &channels) != 0;
}

Uint8 to_panning(double gain) { return static_cast<Uint8>(std::clamp(gain, 0.0, 1.0) * 255.0 + 0.5); }

}  // namespace

const std::vector<std::pair<std::string, std::array<std::string, 3>>> sound_map = {
    {"tick", {"click", "switch", "fallback_tick"}},
    {"target", {"confirmation", "maximize", "fallback_target"}},
    {"hazard", {"error", "minimize", "fallback_hazard"}},
    {"success", {"confirmation", "success", "fallback_success"}},
    {"fail", {"error", "disable", "fallback_fail"}},
    {"start", {"open", "confirmation", "fallback_start"}},
    {"alternate_tick", {"pluck", "toggle", "fallback_tick"}},
    {"alternate_target", {"glass", "question", "fallback_target"}},
    {"alternate_hazard", {"scratch", "glitch", "fallback_hazard"}},
    {"alternate_success", {"bong", "confirmation", "fallback_success"}},
    {"alternate_fail", {"glitch", "error", "fallback_fail"}},
    {"alternate_start", {"maximize", "open", "fallback_start"}},
};

std::vector<std::filesystem::path> list_sound_files(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::filesystem::path>> named;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    const std::string name = it->path().filename().string();
    if (is_sound_name(name)) named.emplace_back(lower(name), it->path());
  }
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.filename().string() < b.second.filename().string();
  });
  std::vector<std::filesystem::path> files;
  for (auto& entry : named) files.push_back(std::move(entry.second));
  return files;
}

std::optional<std::filesystem::path> choose_sound(const std::vector<std::filesystem::path>& files,
                                                  const std::vector<std::string>& needles) {
  for (const auto& needle : needles) {
    for (const auto& file : files) {
      if (lower(file.stem().string()).find(needle) != std::string::npos) return file;
    }
  }
  if (files.empty()) return std::nullopt;
  return files.front();
}

SoundBank::SoundBank(double volume, double stereo_width, const std::filesystem::path& assets_dir,
                     const DownloadConfig& download)
    : volume_(volume),
      stereo_width_(stereo_width),
      sounds_dir_(assets_dir / "sounds"),
      cache_dir_(assets_dir / "cache"),
      download_(download) {
  std::error_code ec;
  std::filesystem::create_directories(sounds_dir_, ec);
  _prepare_assets();
  _load_sounds();
}

void SoundBank::_prepare_assets() {
  if (list_sound_files(sounds_dir_).size() >= 5) return;
  try {
    _download_pack();
  } catch (const std::exception& error) {
    print_line(std::string("Asset download skipped: ") + error.what());
  }
  _generate_fallbacks();
}

void SoundBank::_download_pack() { download_pack(cache_dir_, sounds_dir_, download_); }

void SoundBank::_generate_fallbacks() { generate_fallbacks(sounds_dir_); }

void SoundBank::_load_sounds() {
  const auto files = list_sound_files(sounds_dir_);
  const bool decode = mixer_open();
  for (const auto& [key, needles] : sound_map) {
    const auto file = choose_sound(files, {needles.begin(), needles.end()});
    if (!file) continue;
    files_[key] = *file;
    if (!decode) continue;
    // A file the mixer cannot decode leaves its key out; play falls back.
    if (ChunkPtr chunk{Mix_LoadWAV(file->c_str())}) sounds_[key] = std::move(chunk);
  }
}

std::filesystem::path SoundBank::file_of(const std::string& key) const {
  auto it = files_.find(key);
  return it == files_.end() ? std::filesystem::path{} : it->second;
}

void SoundBank::set_volume(double volume) { volume_ = std::clamp(volume, 0.0, 1.0); }

void SoundBank::set_stereo_width(double width) { stereo_width_ = std::clamp(width, 0.2, 1.0); }

void SoundBank::set_theme(bool alternate) { theme_ = alternate ? "alternate" : "default"; }

std::pair<double, double> SoundBank::gains(double pan, double width, double volume, double call_volume) {
  const double p = std::clamp(pan * width, -1.0, 1.0);
  const double left = volume * call_volume * (1.0 - std::max(0.0, p));
  const double right = volume * call_volume * (1.0 + std::min(0.0, p));
  return {left, right};
}

void SoundBank::play(const std::string& name, double pan, double volume) {
  PlayedSound played{name, "", pan, 0.0, 0.0};
  std::string key;
  for (const std::string& candidate : {theme_ + "_" + name, name, std::string("tick")}) {
    if (sounds_.count(candidate) != 0) {
      key = candidate;
      break;
    }
  }
  if (!key.empty()) {
    const auto [left, right] = gains(pan, stereo_width_, volume_, volume);
    // Place the gains on a free channel before the sound starts, so its
    // very first samples are already where the player should hear them.
    const int channel = Mix_GroupAvailable(-1);
    if (channel >= 0) {
      Mix_SetPanning(channel, to_panning(left), to_panning(right));
      if (Mix_PlayChannel(channel, sounds_.at(key).get(), 0) >= 0) {
        played.resolved = key;
        played.left = left;
        played.right = right;
      }
    }
  }
  if (listener_) listener_(played);
}

void SoundBank::release() { sounds_.clear(); }

}  // namespace zelvane
