// The main of every test executable. Before any test runs it prepares the
// process as the game's start-up does, and puts the headless environment in
// place (testkit/headless.hpp), so no test opens the real audio device or
// spawns the player's speech service. A value already set (by a test's own
// CTest environment) is kept.
#include <gtest/gtest.h>

#include "app/vantrel.hpp"
#include "testkit/headless.hpp"

int main(int argc, char** argv) {
  // As the game does first: a speech service or brltty stand-in that a test
  // kills must not take the test program down with SIGPIPE.
  zelvane::prepare_process();
  zelvane::testing::use_headless_environment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
