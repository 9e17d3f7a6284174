#pragma once
#include <string_view>

namespace zelvane {

// Writes one line of the game's transcript to standard output and flushes
// it, so the transcript is live even through a pipe. Standard output carries
// only spoken texts and the download and music failure lines.
void print_line(std::string_view text);

// Writes one line to standard error, for faults the player's transcript
// must not carry (a failed save, a missing font).
void print_error(std::string_view text);

}  // namespace zelvane
