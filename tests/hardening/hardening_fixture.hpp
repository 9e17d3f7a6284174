#pragma once
// The fixture of the hardening tests: the whole headless game
// (testkit/test_game.hpp) and the records it is started over. The soak
// (soak_main.cpp) is no test and links only the headless set-up
// (testkit/headless.hpp).
#include "records/progress.hpp"
#include "records/settings.hpp"
#include "testkit/test_game.hpp"
