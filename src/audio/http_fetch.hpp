#pragma once
// HTTPS GETs into files, through libcurl, on the calling thread.
#include <filesystem>
#include <string>
#include <vector>

#include "audio/download.hpp"
#include "support/whole_file.hpp"

namespace zelvane {

struct FetchJob {
  std::string url;
  // Takes the body; failure texts name its target. The caller settles it.
  WholeFileWriter* destination;
};

// Runs every job side by side and returns when all have ended. The result
// holds, per job in the order given, its failure, or nothing when the body
// arrived whole with a status from 200 to 299. Every destination is closed
// on return; a failed job's may hold part of a body, for the caller to
// discard.
std::vector<Failure> fetch_files(const std::vector<FetchJob>& jobs, const DownloadConfig& config);

}  // namespace zelvane
