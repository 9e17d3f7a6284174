#include <csignal>
#include <system_error>

#include "app/vantrel.hpp"

namespace zelvane {

std::filesystem::path program_root() {
  std::error_code ec;
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

// Standard output is the player's transcript and often a pipe into a
// reader; one that goes away must not end the game. Without this, the
// first line after it would kill the process with SIGPIPE.
void prepare_process() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace zelvane
