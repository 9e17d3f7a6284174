#pragma once
// Downloads and unpacked or synthesised sounds are written through the
// game's whole-file writer (support/whole_file.hpp): a file counts as
// present only once it is whole.
#include <filesystem>
#include <string>
#include <string_view>

#include "audio/download.hpp"
#include "support/whole_file.hpp"

namespace zelvane {

// Removes the temporary files that an interrupted earlier start left in
// folder: those of the whole-file writer, and every regular file whose name
// ends in ".part", as earlier versions named theirs. A folder that does not
// exist or cannot be read is left alone.
void remove_partial_files(const std::filesystem::path& folder);

// The failure text of one step on a file, naming the file the player would
// find rather than its temporary name, with the system's reason for the
// file_calls error: "Could not write click_1.ogg: No space left on device".
std::string file_failure(std::string_view step, const std::filesystem::path& final_path, int error);

// Without a failure, puts the written file in its target's place and
// returns nothing; otherwise, or when that fails, removes the temporary file
// and returns the failure.
Failure settle_partial(WholeFileWriter& file, Failure failure);

}  // namespace zelvane
