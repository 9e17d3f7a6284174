#pragma once
// Files and folders through the C library, owned like every other handle.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "support/c_handle.hpp"

namespace zelvane {

using FilePtr = CHandle<std::FILE, std::fclose>;

// std::fopen for a path in any script: the path's wide form on Windows.
// Null with errno set when the file cannot be opened.
FilePtr open_file(const std::filesystem::path& path, const char* mode);

// The rest of an open stream, from where it stands to its end; nothing when
// reading fails (a folder opens fine on Linux and fails only here).
std::optional<std::string> read_rest(std::FILE* file);

// The whole file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Makes the folder with its parents and proves a file can be made in it.
// Nothing when it can; else why not, as the system says it ("Read-only file
// system"). The test file is removed at once.
std::optional<std::string> folder_problem(const std::filesystem::path& folder);

}  // namespace zelvane
