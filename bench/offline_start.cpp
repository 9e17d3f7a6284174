// The game as the player starts it, but with its downloads pointed at the
// given asset host: the test seam of the download code, for the benchmark's
// first start without a network (a local listener that never answers).
//
// Usage: offline_start <base url> [timeout seconds]
// The program folder is this executable's own, as for the game.
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/vantrel.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: offline_start <base url> [timeout seconds]\n";
    return 2;
  }
  zelvane::Platform platform;
  platform.download.base_url = argv[1];
  if (argc > 2) platform.download.timeout_seconds = std::atol(argv[2]);
  try {
    zelvane::Vantrel game(std::move(platform));
    game.run();
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
