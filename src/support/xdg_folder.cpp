#include "support/xdg_folder.hpp"

namespace zelvane {
namespace {

std::optional<std::filesystem::path> absolute(std::optional<std::string_view> value) {
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> xdg_data_folder(std::optional<std::string_view> data_home,
                                                     std::optional<std::string_view> home) {
  if (auto data = absolute(data_home)) return *data / "zelvane";
  if (auto base = absolute(home)) return *base / ".local" / "share" / "zelvane";
  return std::nullopt;
}

}  // namespace zelvane
