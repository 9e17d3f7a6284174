/*
 * Does the environment and temporary-folder work with the Windows C runtime, building the
 * keep-existing rule and the unique folder names by hand.
 */
#include <stdlib.h>

#include <random>
#include <stdexcept>
#include <system_error>

#include "testkit/process_env.hpp"

namespace zelvane::testing {

// _putenv_s changes both the C library's copy and the process's own, which
// SDL reads on Windows.
void set_env(const std::string& name, const std::string& value, bool overwrite) {
  if (!overwrite && getenv(name.c_str()) != nullptr) return;
  _putenv_s(name.c_str(), value.c_str());
}

// An empty value makes _putenv_s remove the variable.
void unset_env(const std::string& name) { _putenv_s(name.c_str(), ""); }

std::filesystem::path make_temp_folder(const std::filesystem::path& base, const std::string& prefix) {
  static std::mt19937_64 names{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(6, 'x');
    // sizeof counts the closing zero too, so one less keeps the index within 0 to 35.
    for (char& c : suffix) c = kLetters[names() % (sizeof kLetters - 1)];
    const std::filesystem::path folder = base / (prefix + "-" + suffix);
    std::error_code ec;
    // This is false for a name already taken as well as for an error; both lead to another try.
    if (std::filesystem::create_directory(folder, ec)) return folder;
  }
  throw std::runtime_error("no new folder could be made in " + base.string());
}

}  // namespace zelvane::testing
