#include <gtest/gtest.h>

#include "audio_fixture.hpp"

namespace zelvane::testing {
namespace {

// A machine without any audio device: the whole game still starts, runs its
// menu and quits; every sound is dropped and the music stays silent, with
// no "Music skipped" line for every menu pass.
TEST(SilentGame, RunsTheMainMenuWithoutAnAudioDevice) {
  EnvOverride no_audio({{std::string("SDL_AUDIODRIVER"), std::string("no-such-driver")}});
  StderrCapture err;
  TestGame t;
  make_ogg(t.root() / "assets" / "music" / "menu.ogg", 1.0);
  t.clock().at_frame(1, [] { push_key(SDLK_DOWN); });
  t.clock().at_frame(2, [] { push_key(SDLK_ESCAPE); });
  t->run();

  ASSERT_EQ(t.sounds.size(), 2u);
  EXPECT_EQ(t.sounds[0].name, "start");
  EXPECT_EQ(t.sounds[1].name, "tick");
  for (const auto& played : t.sounds) EXPECT_FALSE(played.started) << played.name;
  EXPECT_FALSE(t.music_requests.empty());
  EXPECT_FALSE(t->music->current());
  for (const auto& line : t.lines()) EXPECT_EQ(line.find("Music skipped"), std::string::npos) << line;
  EXPECT_EQ(t.lines().back(), "Shop");
}

}  // namespace
}  // namespace zelvane::testing
