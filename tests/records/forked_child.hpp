#pragma once
// A forked child of a records test to save or start in, so that a kill, a
// mount namespace or a changed standard error stays its own. Linux only.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>

namespace zelvane::testing {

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
