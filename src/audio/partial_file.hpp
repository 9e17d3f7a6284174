#pragma once
// Files that are still being written: each one lives under a temporary name
// next to its final place and is renamed into place only when it is whole.
#include <filesystem>
#include <string>

namespace zelvane {

// The temporary name of a file being written: the final name with ".part"
// appended, so that it never ends in .ogg or .wav and can never count as a
// sound file or a track.
std::filesystem::path partial_path(const std::filesystem::path& final_path);

// Removes the temporary files that an interrupted earlier start left in
// folder. A folder that does not exist or cannot be read is left alone.
void remove_partial_files(const std::filesystem::path& folder);

// With an empty failure, renames partial over final_path and returns an
// empty text; otherwise, or when the rename fails, removes partial and
// returns the failure's text.
std::string settle_partial(const std::filesystem::path& partial, const std::filesystem::path& final_path,
                           std::string failure);

}  // namespace zelvane
