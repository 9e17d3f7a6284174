#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/process.hpp"
#include "support/xdg_folder.hpp"

namespace zelvane {
namespace {

std::optional<std::string_view> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// The account's home from the password database, for a start without HOME
// (a service, a bare su); empty when it has none.
std::string account_home() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_dir != nullptr ? found->pw_dir : "";
}

}  // namespace

// The installed game (/usr/games/zelvane) is shared by every player, so each
// player's records and sounds live in their own data folder. This is the one
// place the game reads environment variables: the XDG base directory
// rules define the data folder by XDG_DATA_HOME and HOME, and a
// game that ignored them would put the player's files where the player did
// not ask. Without a usable home the folder is one that cannot exist, and
// start-up then says the game cannot keep anything.
std::filesystem::path program_root() {
  if (auto folder = xdg_data_folder(variable("XDG_DATA_HOME"), variable("HOME"))) return *folder;
  const std::string home = account_home();
  if (auto folder = xdg_data_folder(std::nullopt, home)) return *folder;
  return "/nonexistent/zelvane";
}

// The Linux game has no second folder: the program folder is already one
// its player writes.
std::optional<std::filesystem::path> records_fallback_folder() { return std::nullopt; }

}  // namespace zelvane
