#pragma once
// Fetching the sound pack and the music loops from the asset host.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace zelvane {

inline constexpr const char* ASSET_HOST = "https://opengameart.org";
inline constexpr const char* PACK_PATH = "/sites/default/files/kenney_interfaceSounds.zip";
inline constexpr const char* USER_AGENT = "Vantrel/1.0";
// The pack as the game fetches it; the last segment names the cache file.
inline const std::string PACK_URL = std::string(ASSET_HOST).append(PACK_PATH);

// The SHA-256 (64 lower-case hexadecimal digits) that a fetched file must
// have, by its file name; empty where none is pinned.
std::string pinned_sha256(const std::string& file);

// Where downloads come from. The game always uses the defaults; tests point
// base_url at a local server, give its certificate authority and pin the
// files it serves.
struct DownloadConfig {
  std::string base_url = ASSET_HOST;
  std::string ca_file;  // empty: the system's trust store
  // Bounds each single wait, not the whole transfer: the connection (name
  // look-up, connect and TLS handshake), then every stretch without a byte
  // of the response. Tests shorten it; the game keeps 20.
  long timeout_seconds = 20;
  // A fetched file is used only when its SHA-256 is the one pinned for its
  // name; one without a pin yet is used, its SHA-256 printed on stderr.
  std::function<std::string(const std::string& file)> pin = pinned_sha256;
  // false: nothing is fetched; the sound and music banks use what the
  // folder holds (a game that has not been given the player's word).
  bool enabled = true;
};

// What every step of a download or unpacking answers: nothing when it
// worked, else the text of the report line's {exc}. Only the two calls
// below turn a failure into an exception (download_pack) or a line
// (prepare_music).
using Failure = std::optional<std::string>;

// A failed download step; what() is the text of the report line's {exc}.
struct DownloadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Fetches the pack into cache_dir unless it is cached, then unpacks its sound
// files into sounds_dir. Throws DownloadError (or a file system error) on the
// first failure. A file counts as present only once it is whole: transfers
// and unpacked entries are written under temporary names (see
// partial_file.hpp), and those left by an interrupted start are removed.
void download_pack(const std::filesystem::path& cache_dir, const std::filesystem::path& sounds_dir,
                   const DownloadConfig& config);

// Fetches every missing track of MUSIC_DOWNLOADS into music_dir, all at once,
// writing one "Music download skipped for {filename}: {exc}" line per failure
// in table order. A track is kept only when it arrived whole and starts like
// an Ogg file. Never throws.
void prepare_music(const std::filesystem::path& music_dir, const DownloadConfig& config);

}  // namespace zelvane
