#include "audio/download.hpp"

namespace zelvane {

// Until downloads are wired in, the pack counts as not fetched and tracks
// stay missing.
void download_pack(const std::filesystem::path&, const std::filesystem::path&, const DownloadConfig&) {
  throw DownloadError("downloads are not available");
}

void prepare_music(const std::filesystem::path&, const DownloadConfig&) {}

}  // namespace zelvane
