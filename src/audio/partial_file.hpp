#pragma once
// Files that are still being written: each one lives under a temporary name
// next to its final place and is renamed into place only when it is whole.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "audio/download.hpp"
#include "support/files.hpp"

namespace zelvane {

// A fresh temporary name in final_path's folder: hidden, at most about 30
// bytes whatever the final name's length (so a final name of the longest
// length a folder allows still has one), unique within this process, and
// ending in ".part", so that it never counts as a sound file or a track.
std::filesystem::path partial_path(const std::filesystem::path& final_path);

// Removes the temporary files that an interrupted earlier start left in
// folder: every regular file whose name ends in ".part". A folder that does
// not exist or cannot be read is left alone.
void remove_partial_files(const std::filesystem::path& folder);

// The failure text of one step on a file, naming the file the player would
// find rather than its temporary name, with the system's reason for the
// errno error: "Could not write click_1.ogg: No space left on device".
std::string file_failure(std::string_view step, const std::filesystem::path& final_path, int error);

// Closes a file opened for writing; returns 0, or the errno of the failed
// flush or close.
int close_written(FilePtr file);

// Without a failure, renames partial over final_path and returns nothing;
// otherwise, or when the rename fails, removes partial and returns the
// failure.
Failure settle_partial(const std::filesystem::path& partial, const std::filesystem::path& final_path, Failure failure);

}  // namespace zelvane
