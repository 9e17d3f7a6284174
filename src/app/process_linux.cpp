#include <csignal>

#include "app/vantrel.hpp"

namespace zelvane {

// Standard output is the player's transcript and often a pipe into a
// reader; one that goes away must not end the game. Without this, the
// first line after it would kill the process with SIGPIPE.
void prepare_process() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace zelvane
