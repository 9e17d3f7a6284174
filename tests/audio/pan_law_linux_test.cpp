#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cmath>
#include <cstdlib>

#include "audio_fixture.hpp"
#include "audio/sound_bank.hpp"
#include "audio/tone.hpp"

namespace zelvane::testing {
namespace {

// The gains a player must hear, with the call's own volume at 1.0.
struct PanRow {
  double volume;
  double width;
  double pan;
  double left;
  double right;
};

const std::vector<PanRow> kPanRows = {
    {1.0, 1.0, 0.0, 1.0, 1.0},   {1.0, 1.0, -1.0, 1.0, 0.0}, {1.0, 1.0, 1.0, 0.0, 1.0},
    {1.0, 1.0, -0.5, 1.0, 0.5},  {1.0, 0.5, 1.0, 0.5, 1.0},  {1.0, 0.5, -0.5, 1.0, 0.75},
    {1.0, 0.2, 1.0, 0.8, 1.0},   {1.0, 1.0, -0.7, 1.0, 0.3}, {0.8, 1.0, -0.5, 0.8, 0.4},
    {1.0, 2.0, -0.5, 1.0, 0.0},
};

using Frames = std::vector<StereoFrame>;

bool silent(const StereoFrame& frame) { return frame.left == 0 && frame.right == 0; }

// The sounds of a recording, each from its first audible frame up to a
// stretch of silence longer than any inside one sound (every fallback tone
// ends in 1102 silent frames).
std::vector<Frames> split_sounds(const Frames& frames, std::size_t silence = 1000) {
  std::vector<Frames> sounds;
  std::size_t i = 0;
  while (true) {
    while (i < frames.size() && silent(frames[i])) ++i;
    if (i == frames.size()) return sounds;
    Frames sound;
    std::size_t quiet = 0;
    for (; i < frames.size() && quiet < silence; ++i) {
      quiet = silent(frames[i]) ? quiet + 1 : 0;
      sound.push_back(frames[i]);
    }
    sounds.push_back(std::move(sound));
  }
}

// Every frame of the recorded sound against the source sample times the
// gain. The allowance covers the mixer's 8-bit gain steps (1/255 apart) and
// its truncations, nothing more.
::testing::AssertionResult carries_gain(const Frames& sound, const std::vector<short>& source, bool left,
                                        double gain) {
  // The tone's sample 0 is silent, so the first audible frame is sample 1.
  for (std::size_t k = 0; k + 1 < source.size() && k < sound.size(); ++k) {
    const double want = source[k + 1] * gain;
    const int got = left ? sound[k].left : sound[k].right;
    if (std::abs(got - want) > 2.0 + 0.0025 * std::abs(source[k + 1])) {
      return ::testing::AssertionFailure() << (left ? "left" : "right") << " frame " << k << ": got " << got
                                           << ", want " << want << " (gain " << gain << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// What the mixer really sends to the device, recorded by SDL's disk audio
// driver: each row's "tick" must reach the left and right outputs with the
// row's gains from its very first samples, which holds only when the gains
// are on the channel before the sound starts.
TEST(PanLaw, MixerOutputCarriesTheTableGainsFromTheFirstSample) {
  TempDir dir;
  const auto assets = dir.path() / "assets";
  std::filesystem::create_directories(assets / "sounds");
  generate_fallbacks(assets / "sounds");
  const auto recording = dir.path() / "mix.raw";
  {
    DiskMixer mixer(recording);
    for (const auto& row : kPanRows) {
      SoundBank bank(row.volume, row.width, assets, offline_downloads());
      bool started = false;
      bank.set_listener([&](const PlayedSound& played) { started = played.started; });
      bank.play("tick", row.pan);
      ASSERT_TRUE(started);
      ASSERT_TRUE(wait_until([] { return Mix_Playing(-1) == 0; }));
    }
    mixer.close();
  }
  const std::vector<Frames> sounds = split_sounds(read_stereo_s16(recording));
  ASSERT_EQ(sounds.size(), kPanRows.size());
  const std::vector<short> tick = tone_samples({{880, 0.05}});
  for (std::size_t i = 0; i < kPanRows.size(); ++i) {
    const PanRow& row = kPanRows[i];
    SCOPED_TRACE(::testing::Message() << "volume " << row.volume << ", width " << row.width << ", pan " << row.pan);
    ASSERT_GE(sounds[i].size(), 2204u) << "the tone's 2205 samples, the silent first one aside";
    EXPECT_TRUE(carries_gain(sounds[i], tick, true, row.left));
    EXPECT_TRUE(carries_gain(sounds[i], tick, false, row.right));
  }
}

}  // namespace
}  // namespace zelvane::testing
