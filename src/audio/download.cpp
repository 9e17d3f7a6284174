#include "audio/download.hpp"

#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "audio/http_fetch.hpp"
#include "audio/music_bank.hpp"
#include "audio/pack_unpack.hpp"
#include "audio/partial_file.hpp"
#include "support/console.hpp"
#include "support/path_text.hpp"
#include "support/sha256.hpp"

namespace zelvane {

// The checksums are those of the files as their authors published them on
// the asset host, to be taken from a download verified by hand. A row still
// empty is a file not yet pinned: it is used as the host sends it, and its
// checksum is printed on stderr for the one who pins it.
std::string pinned_sha256(const std::string& file) {
  static const std::map<std::string, std::string> pins = {
      {"kenney_interfaceSounds.zip", ""},
      {"menu.ogg", ""},
      {"simple_loop.ogg", ""},
      {"battle_music_01-loop.ogg", ""},
      {"menumusicloop-zarid.ogg", ""},
      {"levelmusicloop-vodadu.ogg", ""},
      {"feel_good_island_loop.ogg", ""},
      {"heroic_pressure_-_short_-_ombrelin.ogg", ""},
  };
  const auto it = pins.find(file);
  return it == pins.end() ? std::string() : it->second;
}

namespace {

// A file that arrived whole is used only when it is the one pinned: a
// changed or replaced file on the host is refused before it is unpacked or
// played. Refusing the files not yet pinned as well would leave every player
// with tones until someone can reach the host to pin them.
Failure checksum_failure(const std::filesystem::path& arrived, const std::string& name, const DownloadConfig& config) {
  const std::string pinned = config.pin ? config.pin(name) : std::string();
  const auto actual = file_sha256(arrived);
  if (!actual) return "refused: " + name + " could not be read back";
  if (pinned.empty()) {
    print_error("Not pinned: " + name + " has SHA-256 " + *actual);
    return std::nullopt;
  }
  if (*actual != pinned) return "refused: the SHA-256 of " + name + " is " + *actual + ", not the pinned " + pinned;
  return std::nullopt;
}

// Every Ogg stream begins with this capture pattern.
constexpr std::array<char, 4> kOggSignature = {'O', 'g', 'g', 'S'};

Failure fetch_one(const std::string& url, WholeFileWriter& destination, const DownloadConfig& config) {
  return fetch_files({{url, &destination}}, config).front();
}

// Brings the pack into the cache. The body goes to a temporary file that
// takes the cache file's name only once it arrived whole and opens as a ZIP
// archive, so a cut transfer is fetched again at the next start.
void fetch_pack(const std::filesystem::path& cache_file, const DownloadConfig& config) {
  WholeFileWriter pack(cache_file);
  Failure failure = fetch_one(config.base_url + PACK_PATH, pack, config);
  if (!failure) failure = checksum_failure(pack.temporary(), path_utf8(cache_file.filename()), config);
  if (!failure) failure = zip_open_failure(pack.temporary());
  failure = settle_partial(pack, std::move(failure));
  if (failure) throw DownloadError(*failure);
}

Failure ogg_failure(const std::filesystem::path& file) {
  std::array<char, 4> start{};
  std::ifstream in(file, std::ios::binary);
  if (!in.read(start.data(), start.size()) || start != kOggSignature) return "not an Ogg file";
  return std::nullopt;
}

std::vector<const MusicTrack*> missing_tracks(const std::filesystem::path& music_dir) {
  std::vector<const MusicTrack*> missing;
  for (const auto& track : MUSIC_DOWNLOADS) {
    std::error_code ec;
    if (!std::filesystem::exists(music_dir / track.file, ec)) missing.push_back(&track);
  }
  return missing;
}

}  // namespace

void download_pack(const std::filesystem::path& cache_dir, const std::filesystem::path& sounds_dir,
                   const DownloadConfig& config) {
  std::filesystem::create_directories(cache_dir);
  remove_partial_files(cache_dir);
  const auto cache_file = cache_dir / std::filesystem::path(PACK_URL).filename();
  // A cache file, whatever it holds, means no network access at all.
  if (!std::filesystem::exists(cache_file)) fetch_pack(cache_file, config);
  unpack_sounds(cache_file, sounds_dir);
}

// The missing tracks are fetched side by side, so that without a network
// start-up waits about one time-out rather than one per track; the lines
// still come in table order.
void prepare_music(const std::filesystem::path& music_dir, const DownloadConfig& config) {
  remove_partial_files(music_dir);
  const auto missing = missing_tracks(music_dir);
  std::vector<std::unique_ptr<WholeFileWriter>> files;
  std::vector<FetchJob> jobs;
  for (const MusicTrack* track : missing) {
    files.push_back(std::make_unique<WholeFileWriter>(music_dir / track->file));
    jobs.push_back({config.base_url + track->url_path, files.back().get()});
  }
  const auto failures = fetch_files(jobs, config);
  for (std::size_t i = 0; i < missing.size(); ++i) {
    Failure failure = failures[i] ? failures[i] : checksum_failure(files[i]->temporary(), missing[i]->file, config);
    if (!failure) failure = ogg_failure(files[i]->temporary());
    failure = settle_partial(*files[i], std::move(failure));
    if (failure) print_line("Music download skipped for " + missing[i]->file + ": " + *failure);
  }
}

}  // namespace zelvane
