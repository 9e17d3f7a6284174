#include <csignal>

#include "app/process.hpp"

namespace zelvane {

// Standard output is the player's transcript and often a pipe into a
// reader; one that goes away must not end the game. Without this, the
// first line after it would kill the process with SIGPIPE. The same holds
// for the sockets of the speech service and of brltty, which may die under
// the game: the one place the signal is ignored is here.
void prepare_process() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace zelvane
