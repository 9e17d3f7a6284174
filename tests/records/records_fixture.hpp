#pragma once
// The fixture of the records tests: the headless game and the file helpers
// (testkit/test_game.hpp, testkit/test_files.hpp), the keys of a record in
// their order, and a forked child to save or start in.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "testkit/test_game.hpp"

namespace zelvane::testing {

// The keys of an object in their order.
template <class Json>
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Runs action in a forked child whose standard error goes to error_file and
// whose exit status is what action returns (unable_status when the file
// cannot be made its standard error). Returns the child's wait status, or
// -1 when it could not be run.
inline int run_child(const std::filesystem::path& error_file, int unable_status, const std::function<int()>& action) {
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(unable_status);
    const int status = action();
    std::cerr.flush();
    ::_exit(status);
  }
  int status = -1;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return status;
}

}  // namespace zelvane::testing
