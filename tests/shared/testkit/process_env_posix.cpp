/*
 * Sets environment variables and makes temporary folders through the POSIX C library.
 */
#include <stdlib.h>

#include <stdexcept>

#include "testkit/process_env.hpp"

namespace zelvane::testing {

void set_env(const std::string& name, const std::string& value, bool overwrite) {
  setenv(name.c_str(), value.c_str(), overwrite ? 1 : 0);
}

void unset_env(const std::string& name) { unsetenv(name.c_str()); }

std::filesystem::path make_temp_folder(const std::filesystem::path& base, const std::string& prefix) {
  // mkdtemp replaces the six X's in place, so it needs a writable string, which afterwards holds
  // the real name.
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + base.string());
  return pattern;
}

}  // namespace zelvane::testing
