#pragma once
// The few process-level calls of the headless set-up that differ between
// Linux and Windows.
#include <filesystem>
#include <string>

namespace zelvane::testing {

// Sets an environment variable; with overwrite false an existing value is
// kept. SDL reads what is set here on either platform.
void set_env(const std::string& name, const std::string& value, bool overwrite);
void unset_env(const std::string& name);

// Creates a fresh folder named prefix-XXXXXX under base and returns it.
// Throws std::runtime_error when none can be made.
std::filesystem::path make_temp_folder(const std::filesystem::path& base, const std::string& prefix);

}  // namespace zelvane::testing
