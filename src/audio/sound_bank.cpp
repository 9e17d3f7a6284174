#include "audio/sound_bank.hpp"

#include <algorithm>
#include <exception>
#include <string_view>
#include <system_error>

#include "audio/lower_case.hpp"
#include "audio/mixer.hpp"
#include "audio/partial_file.hpp"
#include "audio/tone.hpp"
#include "records/settings.hpp"
#include "support/c_handle.hpp"
#include "support/console.hpp"
#include "support/utf8.hpp"
#include "support/path_text.hpp"

namespace zelvane {
namespace {

// A file name lower-cased letter by letter, in UTF-8.
std::string lower(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) append_utf8(out, lower_code_point(next_code_point(name, pos)));
  return out;
}

bool is_sound_name(const std::string& lowered) {
  auto ends_with = [&](std::string_view ext) { return std::string_view(lowered).ends_with(ext); };
  return ends_with(".ogg") || ends_with(".wav");
}

// Sorts by the lower-cased name; the original spelling settles a tie.
struct SoundFile {
  std::string lowered;
  std::string name;
  std::filesystem::path path;
  bool operator<(const SoundFile& other) const {
    return lowered != other.lowered ? lowered < other.lowered : name < other.name;
  }
};

const FallbackSound* find_fallback(const std::filesystem::path& name) {
  for (const auto& fallback : FALLBACK_SOUNDS) {
    if (name == fallback.file) return &fallback;
  }
  return nullptr;
}

// Mix_SetPanning's 0..255 level for a gain, the gain first limited to 0..1.
Uint8 panning_level(double gain) { return static_cast<Uint8>(std::clamp(gain, 0.0, 1.0) * 255.0 + 0.5); }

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
  std::vector<SoundFile> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::string name = path_utf8(it->path().filename());
    std::string lowered = lower(name);
    if (is_sound_name(lowered)) found.push_back({std::move(lowered), std::move(name), it->path()});
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> files;
  files.reserve(found.size());
  for (auto& file : found) files.push_back(std::move(file.path));
  return files;
}

std::optional<std::filesystem::path> choose_sound(const std::vector<std::filesystem::path>& files,
                                                  const std::vector<std::string>& needles) {
  for (const auto& needle : needles) {
    for (const auto& file : files) {
      if (lower(path_utf8(file.stem())).find(needle) != std::string::npos) return file;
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
  // What a start killed while unpacking left behind goes at every start,
  // also when the pack is not tried again.
  remove_partial_files(sounds_dir_);
  _prepare_assets();
  _load_sounds();
}

void SoundBank::_prepare_assets() {
  if (list_sound_files(sounds_dir_).size() >= 5) return;
  if (download_.enabled) fetch_pack();
  _generate_fallbacks();
}

bool SoundBank::fetch_pack() {
  try {
    _download_pack();
    return true;
  } catch (const std::exception& error) {
    print_line(std::string("Asset download skipped: ") + error.what());
    return false;
  }
}

void SoundBank::reload() {
  release();
  files_.clear();
  _load_sounds();
}

void SoundBank::_download_pack() { download_pack(cache_dir_, sounds_dir_, download_); }

void SoundBank::_generate_fallbacks() {
  generate_fallbacks(sounds_dir_);
  tones_in_memory_ = true;
}

// The sound files of the folder; after the fallback tones were written,
// also each of them that is not among the files: one that could not be
// written (a folder the player cannot write) is still heard, decoded from
// memory.
std::vector<std::filesystem::path> SoundBank::_sound_sources() const {
  auto files = list_sound_files(sounds_dir_);
  if (!tones_in_memory_) return files;
  for (const auto& fallback : FALLBACK_SOUNDS) {
    const auto path = sounds_dir_ / fallback.file;
    if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
  }
  return files;
}

void SoundBank::_load_sounds() {
  const auto files = _sound_sources();
  const bool decode = mixer_is_open();
  for (const auto& [key, needles] : sound_map) {
    const auto file = choose_sound(files, {needles.begin(), needles.end()});
    if (!file) continue;
    files_[key] = *file;
    if (!decode) continue;
    // A file the mixer cannot decode leaves its key out; play falls back.
    if (Mix_Chunk* chunk = _decode(*file)) sounds_[key] = chunk;
  }
}

Mix_Chunk* SoundBank::_decode(const std::filesystem::path& file) {
  auto [it, fresh] = decoded_.try_emplace(file);
  if (!fresh) return it->second.get();
  std::error_code ec;
  const FallbackSound* tone = find_fallback(file.filename());
  // The game keeps the source and closes it itself: SDL_mixer 2.6 does not
  // close it on every path where it was asked to.
  RWopsPtr source;
  std::string wav;
  if (tone != nullptr && !std::filesystem::exists(file, ec)) {
    wav = tone_wav(tone->tones);
    source.reset(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())));
  } else {
    source.reset(SDL_RWFromFile(path_utf8(file).c_str(), "rb"));
  }
  if (source) it->second.reset(Mix_LoadWAV_RW(source.get(), 0));
  return it->second.get();
}

std::filesystem::path SoundBank::file_of(const std::string& key) const {
  auto it = files_.find(key);
  return it == files_.end() ? std::filesystem::path{} : it->second;
}

std::size_t SoundBank::decoded_bytes() const {
  std::size_t bytes = 0;
  for (const auto& [file, chunk] : decoded_) bytes += chunk ? chunk->alen : 0;
  return bytes;
}

// A gain, 0.0 to 1.0, whatever the master volume's own range: that range is
// the settings screen's, which keeps the player from silencing the sounds.
void SoundBank::set_volume(double volume) { volume_ = std::clamp(volume, 0.0, 1.0); }

void SoundBank::set_stereo_width(double width) {
  const SettingDeclaration& range = declared_setting("stereo_width");
  stereo_width_ = std::clamp(width, range.low, range.high);
}

void SoundBank::set_theme(bool alternate) { theme_ = alternate ? "alternate" : "default"; }

std::pair<double, double> SoundBank::gains(double pan, double width, double volume, double call_volume) {
  const double p = std::clamp(pan * width, -1.0, 1.0);
  const double left = volume * call_volume * (1.0 - std::max(0.0, p));
  const double right = volume * call_volume * (1.0 + std::min(0.0, p));
  return {left, right};
}

// The theme's own key, then the base key, then "tick"; empty when the bank
// holds none of them. The default theme has no keys of its own, so its
// first lookup never finds anything.
std::string SoundBank::_resolve(const std::string& name) const {
  for (const std::string& key : {theme_ + "_" + name, name, std::string("tick")}) {
    if (sounds_.count(key) != 0) return key;
  }
  return {};
}

void SoundBank::play(const std::string& name, double pan, double volume) {
  const auto [left, right] = gains(pan, stereo_width_, volume_, volume);
  PlayedSound played{name, _resolve(name), pan, std::clamp(left, 0.0, 1.0), std::clamp(right, 0.0, 1.0), false};
  // The gains go on a free channel before the sound starts there, so its
  // very first samples are already where the player should hear them. With
  // no channel free, or gains the mixer refuses, the sound is dropped: a cue
  // heard in the wrong place would mislead more than a missing one.
  const int channel = played.resolved.empty() ? -1 : Mix_GroupAvailable(-1);
  if (channel >= 0 && Mix_SetPanning(channel, panning_level(left), panning_level(right)) != 0) {
    played.started = Mix_PlayChannel(channel, sounds_.at(played.resolved), 0) >= 0;
  }
  if (listener_) listener_(played);
}

void SoundBank::release() {
  sounds_.clear();
  decoded_.clear();
}

}  // namespace zelvane
