#pragma once
// Unpacking the sound files of a ZIP pack into the sound folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "audio/download.hpp"

namespace zelvane {

// The file name an archive entry is written under: the last component of
// its name (after the last '/' or '\'), spaces turned into '_', when it is an
// .ogg or .wav file in any letter case. Nothing for a directory entry, any
// other file, and an empty, "." or ".." component, so that no entry can name
// a place outside the sound folder.
std::optional<std::string> sound_file_name(std::string_view entry_name);

// Copies the archive's sound entries, in central-directory order, into
// sounds_dir. A file already there is never replaced, so the first of several
// entries of one name wins. Each entry is written under a temporary name and
// moved into place only after its CRC-32 checked out. Throws DownloadError on
// the first failure (an archive that does not open, an entry that cannot be
// read or fails its check); files written before it stay.
void unpack_sounds(const std::filesystem::path& archive, const std::filesystem::path& sounds_dir);

// The archive's error text when the file does not open as a ZIP archive,
// else nothing.
Failure zip_open_failure(const std::filesystem::path& archive);

}  // namespace zelvane
