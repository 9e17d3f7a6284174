#pragma once
// HTTPS GETs into files, through libcurl, on the calling thread.
#include <filesystem>
#include <string>
#include <vector>

#include "audio/download.hpp"

namespace zelvane {

struct FetchJob {
  std::string url;
  std::filesystem::path destination;  // created or replaced
  std::filesystem::path named_as;     // the file failure texts name
};

// Runs every job side by side and returns when all have ended. The result
// holds, per job in the order given, its failure, or nothing when the body
// arrived whole with a status from 200 to 299. A failed job's destination
// may hold part of a body; the caller discards it.
std::vector<Failure> fetch_files(const std::vector<FetchJob>& jobs, const DownloadConfig& config);

}  // namespace zelvane
