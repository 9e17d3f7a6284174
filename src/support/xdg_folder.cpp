#include "support/xdg_folder.hpp"

namespace zelvane {
namespace {

// Absolute in the XDG rules' sense: a POSIX path from the root.
std::optional<std::filesystem::path> absolute(std::optional<std::string_view> value) {
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return std::filesystem::path(*value);
}

}  // namespace

std::optional<std::filesystem::path> xdg_data_folder(std::optional<std::string_view> data_home,
                                                     std::optional<std::string_view> home) {
  if (auto data = absolute(data_home)) return *data / "zelvane";
  if (auto base = absolute(home)) return *base / ".local" / "share" / "zelvane";
  return std::nullopt;
}

}  // namespace zelvane
