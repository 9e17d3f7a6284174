#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <fstream>

#include "audio_fixture.hpp"
#include "audio/music_bank.hpp"

namespace zelvane::testing {
namespace {

// Seconds into the playing track.
double position() { return Mix_GetMusicPosition(nullptr); }

// A music bank on a real mixer whose output goes to a file of the test's
// folder, beside assets/, and is never read (newer SDLs' disk driver takes
// only a regular file or a pipe, not /dev/null); the mixer runs about
// eleven times faster than real time, so a track advances quickly.
// Tracks are real Ogg files made by sox, long enough never to loop here
// unless a test makes a short one to hear it loop.
class MusicPlayer : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(music()); }
  void TearDown() override {
    if (bank) bank->release();
  }
  std::filesystem::path music() const { return dir.path() / "assets" / "music"; }
  void make_track(const std::string& file) { make_ogg(music() / file, 20.0); }
  MusicBank& make_bank(bool enabled = true, double volume = 0.5) {
    bank = std::make_unique<MusicBank>(enabled, volume, dir.path() / "assets", offline_downloads());
    out.clear();  // the download failures of the tracks the test leaves out
    return *bank;
  }
  // Lets the playing track run on until it is at least this far in.
  void run_to(double seconds) {
    ASSERT_TRUE(wait_until([&] { return position() >= seconds; })) << "track stuck at " << position();
  }

  TempDir dir;
  DiskMixer mixer{dir.path() / "mixed.raw"};
  StdoutCapture out;
  std::unique_ptr<MusicBank> bank;
};

TEST_F(MusicPlayer, PlayingTheCurrentStateAgainGoesOnWithoutRestart) {
  make_track("menu.ogg");
  MusicBank& music = make_bank();
  music.play("menu");
  EXPECT_EQ(music.current(), "menu");
  run_to(1.0);
  music.play("menu");
  EXPECT_GE(position(), 1.0);
  EXPECT_EQ(music.current(), "menu");

  // Once the stream has stopped, the same state starts from the beginning.
  Mix_HaltMusic();
  music.play("menu");
  EXPECT_TRUE(Mix_PlayingMusic());
  EXPECT_LT(position(), 0.5);
  EXPECT_TRUE(out.lines().empty());
}

// A loop never ends on its own: a track of a fraction of a second starts
// again from its beginning each time it reaches its end, and is still
// playing after several of its lengths.
TEST_F(MusicPlayer, ATrackLoopsForeverPastItsEnd) {
  make_ogg(music() / "menu.ogg", 0.3);
  MusicBank& music = make_bank();
  music.play("menu");
  int restarts = 0;
  double last = 0.0;
  const bool looped = wait_until([&] {
    const double now = position();
    if (now + 0.1 < last) ++restarts;
    last = now;
    return !Mix_PlayingMusic() || restarts >= 3;
  });
  EXPECT_TRUE(looped);
  EXPECT_TRUE(Mix_PlayingMusic()) << "the track stopped after " << restarts << " restarts";
  EXPECT_GE(restarts, 3);
}

TEST_F(MusicPlayer, MissingFileKeepsTheStreamAndClearsCurrentSoTheTrackRestarts) {
  make_track("menu.ogg");
  MusicBank& music = make_bank();
  music.play("menu");
  run_to(1.0);
  music.play("settings");  // its file was never fetched
  EXPECT_FALSE(music.current());
  EXPECT_TRUE(Mix_PlayingMusic());
  EXPECT_GE(position(), 1.0);

  music.play("menu");
  EXPECT_EQ(music.current(), "menu");
  EXPECT_LT(position(), 0.5);
  EXPECT_TRUE(out.lines().empty()) << "a missing track is no failure worth a line";
}

TEST_F(MusicPlayer, DamagedFileIsReportedOnEveryTryAndLeavesThePlayingTrack) {
  make_track("simple_loop.ogg");
  write_bytes(music() / "menu.ogg", "OggS but nothing after it");
  MusicBank& music = make_bank();
  music.play("shop");
  music.play("menu");
  music.play("menu");
  const auto lines = out.lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_EQ(line.rfind("Music skipped: ", 0), 0u) << line;
    EXPECT_GT(line.size(), std::string("Music skipped: ").size()) << "the mixer's own error text follows";
  }
  EXPECT_FALSE(music.current());
  EXPECT_TRUE(Mix_PlayingMusic()) << "the shop's track goes on";
}

TEST_F(MusicPlayer, DisabledMusicDoesNothingAndTurningItOffStopsTheStream) {
  make_track("menu.ogg");
  MusicBank& off = make_bank(false);
  off.play("menu");
  EXPECT_FALSE(Mix_PlayingMusic());
  EXPECT_FALSE(off.current());

  off.set_enabled(true);
  EXPECT_FALSE(Mix_PlayingMusic()) << "turning music on starts nothing by itself";
  off.play("menu");
  EXPECT_TRUE(Mix_PlayingMusic());
  off.set_enabled(false);
  EXPECT_FALSE(Mix_PlayingMusic());
  EXPECT_FALSE(off.current());
  off.set_enabled(true);
  EXPECT_FALSE(Mix_PlayingMusic());
}

TEST_F(MusicPlayer, VolumeIsLimitedAtConstructionAndAppliedAtOnceBySetVolume) {
  make_track("menu.ogg");
  Mix_VolumeMusic(MIX_MAX_VOLUME);
  MusicBank& music = make_bank(true, 1.7);
  EXPECT_EQ(music.volume(), 1.0);
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);

  const std::vector<std::pair<double, int>> cases = {{-0.2, 0}, {0.25, 32}, {1.4, MIX_MAX_VOLUME}, {0.5, 64}};
  for (const auto& [given, level] : cases) {
    music.set_volume(given);
    EXPECT_EQ(music.volume(), std::clamp(given, 0.0, 1.0)) << given;
    EXPECT_EQ(Mix_VolumeMusic(-1), level) << given;
  }
  Mix_VolumeMusic(MIX_MAX_VOLUME);
  music.play("menu");
  EXPECT_EQ(Mix_VolumeMusic(-1), 64) << "a track starts at the bank's volume";
}

TEST(MusicWithoutDevice, PlaysNothingAndReportsNothing) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "assets" / "music");
  make_ogg(dir.path() / "assets" / "music" / "menu.ogg", 1.0);
  MusicBank music(true, 0.5, dir.path() / "assets", offline_downloads());
  StdoutCapture out;
  music.play("menu");
  music.set_volume(0.3);
  music.stop();
  EXPECT_FALSE(music.current());
  EXPECT_TRUE(out.lines().empty());
}

}  // namespace
}  // namespace zelvane::testing
