// The main of every test executable. Before any test runs it points SDL at
// its headless drivers and the speech client at a socket that does not
// exist, so no test opens the real audio device or spawns the player's
// speech service. A value already set (by a test's own CTest environment)
// is kept.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/zelvane-test-speech.sock", 0);
  setenv("SPEECHD_CMD", "/bin/false", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
