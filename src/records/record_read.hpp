#pragma once
// Reading a record file whole. Only a regular file is a record: anything
// else standing at its path reads as a missing record. One implementation
// per platform, chosen by the build (record_read_posix.cpp,
// record_read_windows.cpp); the second step, read_record_after_look, is
// declared with the store (json_store.hpp).
#include <filesystem>
#include <optional>
#include <string>

namespace zelvane {

// The bytes of the regular file at path; nothing for a missing, unreadable
// or non-regular one.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace zelvane
