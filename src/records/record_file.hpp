#pragma once
// The record files on disk, under the JSON store: one read whole, and one
// replaced so that the disk holds either the old record or the new one,
// never a torn mix.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelvane {

// An error with the platform's errno value of the step that failed (all
// positive), kNotRegularFile, or 0 for success.
using Errno = int;
inline constexpr Errno kNotRegularFile = -1;

// The bytes of a regular file; nothing for a missing, unreadable or
// non-regular one.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Replaces the record at target (links already resolved) with text through
// a temporary file beside it named ".<name>.<pid>.<n>.tmp".
Errno write_record(const std::filesystem::path& target, std::string_view text);

// The reason for a failed write, as the save's error line gives it.
std::string reason_text(Errno error);

}  // namespace zelvane
