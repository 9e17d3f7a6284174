#pragma once
// The short sound effects of the game, each played once on a free mixing
// channel and placed in the stereo field.
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audio/download.hpp"
#include "audio/sdl_handles.hpp"

namespace zelvane {

// Sound key to its three file-name needles, in the order rows are handled.
extern const std::vector<std::pair<std::string, std::array<std::string, 3>>> sound_map;

// The sound files directly inside folder (.ogg or .wav, any letter case),
// ordered by lower-cased name in code-point order; two names equal after
// lower-casing keep the order of their original spelling.
std::vector<std::filesystem::path> list_sound_files(const std::filesystem::path& folder);

// The first file whose lower-cased stem holds the first needle that matches
// any file; else the first file; nothing for an empty list.
std::optional<std::filesystem::path> choose_sound(const std::vector<std::filesystem::path>& files,
                                                  const std::vector<std::string>& needles);

// What one call of play did, for tests and benchmarks to observe.
struct PlayedSound {
  std::string name;      // the base key asked for
  std::string resolved;  // the key the bank resolved it to; empty when the bank holds none
  double pan = 0.0;      // as asked: -1.0 hard left to 1.0 hard right
  double left = 0.0;     // the pan law's gains, limited to 0.0..1.0, whether or not
  double right = 0.0;    // the sound started
  bool started = false;  // false when dropped: no audio device, no free channel, gains refused
};
using PlayListener = std::function<void(const PlayedSound&)>;

class SoundBank {
 public:
  // volume and stereo_width are stored as given, unlimited; assets_dir is
  // the program's assets folder, whose sounds/ and cache/ the bank uses.
  SoundBank(double volume, double stereo_width, const std::filesystem::path& assets_dir,
            const DownloadConfig& download = {});

  void set_volume(double volume);
  void set_stereo_width(double width);
  void set_theme(bool alternate);
  // pan: -1.0 hard left to 1.0 hard right; volume: this call's gain factor.
  void play(const std::string& name, double pan = 0.0, double volume = 1.0);

  // Fetches and unpacks the sound pack now, whatever the folder holds; on a
  // failure writes "Asset download skipped: {exc}" and returns false.
  bool fetch_pack();
  // Chooses and decodes the sounds again, after the folder changed.
  void reload();

  void set_listener(PlayListener listener) { listener_ = std::move(listener); }
  // Frees every decoded sound; called at shutdown, before the mixer closes.
  void release();

  double volume() const { return volume_; }
  double stereo_width() const { return stereo_width_; }
  const std::string& theme() const { return theme_; }
  bool has(const std::string& key) const { return sounds_.count(key) != 0; }
  // The file chosen for a key, empty when no file was chosen for it.
  std::filesystem::path file_of(const std::string& key) const;
  // Bytes of decoded sample data held in memory, each distinct file once.
  std::size_t decoded_bytes() const;

  // Left and right gains of the pan law: only the far side is lowered,
  // linearly. Exposed for tests.
  static std::pair<double, double> gains(double pan, double width, double volume, double call_volume);

 private:
  void _prepare_assets();
  void _download_pack();
  void _generate_fallbacks();
  void _load_sounds();
  std::vector<std::filesystem::path> _sound_sources() const;
  Mix_Chunk* _decode(const std::filesystem::path& file);
  std::string _resolve(const std::string& name) const;

  double volume_;
  double stereo_width_;
  std::string theme_ = "default";
  // Keys sharing a file share its one decoded copy in decoded_.
  std::map<std::filesystem::path, ChunkPtr> decoded_;
  std::map<std::string, Mix_Chunk*> sounds_;
  std::map<std::string, std::filesystem::path> files_;
  std::filesystem::path sounds_dir_;
  std::filesystem::path cache_dir_;
  DownloadConfig download_;
  PlayListener listener_;
  bool tones_in_memory_ = false;  // fallback tones missing from the folder are decoded from memory
};

}  // namespace zelvane
