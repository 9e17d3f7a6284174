// The main of every test executable. Before any test runs it puts the
// headless environment in place (testkit/headless.hpp), so no test opens the
// real audio device or spawns the player's speech service. A value already
// set (by a test's own CTest environment) is kept.
#include <gtest/gtest.h>

#include "testkit/headless.hpp"

int main(int argc, char** argv) {
  zelvane::testing::use_headless_environment();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
