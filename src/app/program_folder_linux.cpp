#include <system_error>

#include "app/process.hpp"

namespace zelvane {

// The game as built by make run keeps everything beside its own executable,
// so a clone's dist/ holds the whole game with its records.
std::filesystem::path program_root() {
  std::error_code ec;
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

// The Linux game has no second folder: the program folder is already one
// its player writes.
std::optional<std::filesystem::path> records_fallback_folder() { return std::nullopt; }

}  // namespace zelvane
