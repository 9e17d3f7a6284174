#pragma once
// What the game asks of the process and of where it was started, apart from
// the game itself: each platform's answer sits in a file of its own
// (app/process_*.cpp, app/program_folder_*.cpp).
#include <filesystem>

namespace zelvane {

// The program's folder, where the records and sounds live. The build picks
// one of two (app/program_folder_*.cpp): the folder of the executable itself,
// links resolved (make run, Windows), or the player's XDG data folder (the
// installed game, built with ZELVANE_PLAYER_FOLDER).
std::filesystem::path program_root();

// Sets up what the platform needs before the game writes its first line.
void prepare_process();

}  // namespace zelvane
