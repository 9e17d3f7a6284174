#pragma once
// The player's data folder of the XDG base directory rules, which
// an installed game keeps its records and sounds in.
#include <filesystem>
#include <optional>
#include <string_view>

namespace zelvane {

// The folder "zelvane" in the player's data home: data_home (the value of
// XDG_DATA_HOME) when it is an absolute path, else home/.local/share with
// home (the value of HOME) when that is absolute. Those rules tell
// a relative or empty XDG_DATA_HOME to be ignored. Nothing when neither
// gives an absolute path: the player then has no folder.
std::optional<std::filesystem::path> xdg_data_folder(std::optional<std::string_view> data_home,
                                                     std::optional<std::string_view> home);

}  // namespace zelvane
