#pragma once
// What the game asks of the process and of where it was started, apart from
// the game itself: each platform's answer sits in a file of its own
// (app/process_*.cpp, app/program_folder_*.cpp).
#include <filesystem>
#include <optional>

namespace zelvane {

// The program's folder, where the records and sounds live. The build picks
// one of two (app/program_folder_*.cpp): the folder of the executable itself,
// links resolved (make run, Windows), or the player's XDG data folder (the
// installed game, built with ZELVANE_PLAYER_FOLDER).
std::filesystem::path program_root();

// Where the records and sounds go when the program folder cannot be written
// (the game unzipped into C:\Program Files): the player's own
// %LOCALAPPDATA%\Zelvane on Windows; nowhere on Linux, whose program folder
// is already the player's own (or make run's clone), so the game there keeps
// nothing instead.
std::optional<std::filesystem::path> records_fallback_folder();

// Sets up what the platform needs before the game writes its first line.
void prepare_process();

}  // namespace zelvane
