#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <fstream>
#include <map>

#include "audio_fixture.hpp"
#include "audio/sound_bank.hpp"
#include "audio/tone.hpp"

namespace zelvane::testing {
namespace {

using Names = std::vector<std::string>;

const Names kFallbacks = {"fallback_tick.wav",    "fallback_target.wav", "fallback_hazard.wav",
                          "fallback_success.wav", "fallback_fail.wav",   "fallback_start.wav"};

// One folder of files; what the listing must hold, in order; and the file
// each key must choose. A key left out of `chosen` must choose the first
// file of the listing, the fallback of a key that no needle matches.
struct ListingCase {
  std::string label;
  Names files;
  Names listing;
  std::map<std::string, std::string> chosen;
};

const std::vector<ListingCase> kListingCases = {
    {"only the six fallbacks",
     kFallbacks,
     {"fallback_fail.wav", "fallback_hazard.wav", "fallback_start.wav", "fallback_success.wav",
      "fallback_target.wav", "fallback_tick.wav"},
     {{"tick", "fallback_tick.wav"},
      {"target", "fallback_target.wav"},
      {"hazard", "fallback_hazard.wav"},
      {"success", "fallback_success.wav"},
      {"fail", "fallback_fail.wav"},
      {"start", "fallback_start.wav"},
      {"alternate_tick", "fallback_tick.wav"},
      {"alternate_target", "fallback_target.wav"},
      {"alternate_hazard", "fallback_hazard.wav"},
      {"alternate_success", "fallback_success.wav"},
      {"alternate_fail", "fallback_fail.wav"},
      {"alternate_start", "fallback_start.wav"}}},
    {"five unrelated files all play the first",
     {"drum.ogg", "bell.wav", "horn.ogg", "wind.wav", "rain.ogg"},
     {"bell.wav", "drum.ogg", "horn.ogg", "rain.ogg", "wind.wav"},
     {}},
    {"needle order outranks file order",
     {"aa_maximize.ogg", "zz_confirmation.ogg", "mm_error.wav", "nn_disable.wav", "bb_minimize.ogg"},
     {"aa_maximize.ogg", "bb_minimize.ogg", "mm_error.wav", "nn_disable.wav", "zz_confirmation.ogg"},
     {{"target", "zz_confirmation.ogg"},
      {"success", "zz_confirmation.ogg"},
      {"start", "zz_confirmation.ogg"},
      {"alternate_success", "zz_confirmation.ogg"},
      {"hazard", "mm_error.wav"},
      {"fail", "mm_error.wav"},
      {"alternate_fail", "mm_error.wav"},
      {"alternate_start", "aa_maximize.ogg"}}},
    {"extension and letter case",
     {"Zap.ogg", "alarm.wav", "X.WAV", "click.Ogg", "x.mp3", "notes.txt", "wave", "beep.wav.bak"},
     {"alarm.wav", "click.Ogg", "X.WAV", "Zap.ogg"},
     {{"tick", "click.Ogg"}}},
    {"files in a sub-folder are not sounds",
     {"sub/click.ogg", "sub/confirmation.wav", "dir.ogg/inner.wav", "open_door.wav"},
     {"open_door.wav"},
     {{"start", "open_door.wav"}, {"alternate_start", "open_door.wav"}}},
    {"names equal but for case keep their spelling's order",
     {"click.wav", "CLICK.wav", "Click.wav"},
     {"CLICK.wav", "Click.wav", "click.wav"},
     {{"tick", "CLICK.wav"}}},
    {"letters beyond ASCII are lowered too",
     {"\xc3\x89z.wav", "\xc3\xa9" "a.wav", "zeta.ogg"},  // "Éz.wav", "éa.wav"
     {"zeta.ogg", "\xc3\xa9" "a.wav", "\xc3\x89z.wav"},
     {}},
    {"an empty folder", {}, {}, {}},
};

Names names_of(const std::vector<std::filesystem::path>& files) {
  Names names;
  for (const auto& file : files) names.push_back(file.filename().string());
  return names;
}

void create_files(const std::filesystem::path& folder, const Names& files) {
  for (const auto& name : files) {
    std::filesystem::create_directories((folder / name).parent_path());
    write_bytes(folder / name, "x");
  }
}

TEST(SoundListing, ListsOrdersAndChoosesByTheTable) {
  for (const auto& c : kListingCases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    create_files(dir.path(), c.files);
    const auto files = list_sound_files(dir.path());
    EXPECT_EQ(names_of(files), c.listing);
    for (const auto& [key, needles] : sound_map) {
      const auto chosen = choose_sound(files, {needles.begin(), needles.end()});
      if (files.empty()) {
        EXPECT_FALSE(chosen) << key;
        continue;
      }
      const auto it = c.chosen.find(key);
      ASSERT_TRUE(chosen) << key;
      EXPECT_EQ(chosen->filename().string(), it == c.chosen.end() ? c.listing.front() : it->second) << key;
    }
  }
}

TEST(SoundBankLevels, ConstructionStoresAsGivenAndSettersLimit) {
  TempDir dir;
  SoundBank bank(1.7, 2.0, dir.path() / "assets", offline_downloads());
  EXPECT_EQ(bank.volume(), 1.7);
  EXPECT_EQ(bank.stereo_width(), 2.0);
  EXPECT_EQ(bank.theme(), "default");
  const std::vector<std::pair<double, double>> widths = {{0.0, 0.2}, {1.5, 1.0}, {0.6, 0.6}};
  for (const auto& [given, stored] : widths) {
    bank.set_stereo_width(given);
    EXPECT_EQ(bank.stereo_width(), stored) << given;
  }
  const std::vector<std::pair<double, double>> volumes = {{-0.3, 0.0}, {1.2, 1.0}, {0.4, 0.4}};
  for (const auto& [given, stored] : volumes) {
    bank.set_volume(given);
    EXPECT_EQ(bank.volume(), stored) << given;
  }
  bank.set_theme(true);
  EXPECT_EQ(bank.theme(), "alternate");
  bank.set_theme(false);
  EXPECT_EQ(bank.theme(), "default");
}

// A bank on a real mixer (disk driver, its output a file of the test's folder
// that is never read) over a sound
// folder, every play recorded.
class PlayingBank : public ::testing::Test {
 protected:
  std::filesystem::path sounds() const { return dir.path() / "assets" / "sounds"; }
  void make_bank(const Names& damaged = {}, const Names& oggs = {}) {
    std::filesystem::create_directories(sounds());
    generate_fallbacks(sounds());
    for (const auto& name : damaged) write_bytes(sounds() / name, "damaged, no audio here");
    for (const auto& name : oggs) make_ogg(sounds() / name, 0.2);
    bank = std::make_unique<SoundBank>(1.0, 1.0, dir.path() / "assets", offline_downloads());
    bank->set_listener([this](const PlayedSound& played) { plays.push_back(played); });
  }
  void TearDown() override {
    Mix_HaltChannel(-1);
    bank.reset();
  }

  TempDir dir;
  DiskMixer mixer{dir.path() / "mixed.raw"};
  std::unique_ptr<SoundBank> bank;
  std::vector<PlayedSound> plays;
};

TEST_F(PlayingBank, ResolvesThemeKeyThenBaseKeyThenTick) {
  // glitch.wav is chosen for "alternate_hazard" and "alternate_fail" but
  // does not decode, so both keys are left out; bong.ogg is a real Ogg file.
  make_bank({"glitch.wav"}, {"bong.ogg"});
  EXPECT_FALSE(bank->has("alternate_fail"));
  EXPECT_FALSE(bank->has("alternate_hazard"));
  EXPECT_EQ(bank->file_of("alternate_success").filename(), "bong.ogg");
  EXPECT_TRUE(bank->has("alternate_success"));

  struct Case {
    bool alternate;
    std::string name;
    std::string resolved;
  };
  const std::vector<Case> cases = {
      {false, "success", "success"},          {true, "success", "alternate_success"},
      {true, "fail", "fail"},                 {false, "no_such_sound", "tick"},
      {true, "no_such_sound", "tick"},        {false, "alternate_tick", "alternate_tick"},
  };
  for (const auto& c : cases) {
    bank->set_theme(c.alternate);
    bank->play(c.name);
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays.back().resolved, c.resolved) << c.name << (c.alternate ? " alternate" : " default");
    EXPECT_TRUE(plays.back().started);
    Mix_HaltChannel(-1);
  }
}

// "tick" and "alternate_tick" (and every other pair) share one fallback
// file, and share its one decoded copy: 65923 mono samples in all, held as
// 16-bit stereo frames of the mixer's format.
TEST_F(PlayingBank, DecodesEachChosenFileOnce) {
  make_bank();
  for (const auto& [key, needles] : sound_map) EXPECT_TRUE(bank->has(key)) << key;
  EXPECT_EQ(bank->decoded_bytes(), 65923u * 4u);
}

// Paused channels stay busy, so the default channels can be filled on
// purpose; the next sound is dropped without waiting or queueing.
TEST_F(PlayingBank, DropsTheSoundWhenNoChannelIsFree) {
  make_bank();
  const int channels = Mix_AllocateChannels(-1);
  for (int i = 0; i < channels; ++i) {
    bank->play("fail", -1.0);
    Mix_Pause(-1);
  }
  bank->play("hazard", -0.5);
  ASSERT_EQ(plays.size(), static_cast<std::size_t>(channels) + 1);
  for (int i = 0; i < channels; ++i) EXPECT_TRUE(plays[i].started) << i;
  EXPECT_FALSE(plays.back().started);
  EXPECT_EQ(plays.back().resolved, "hazard");
  EXPECT_EQ(plays.back().left, 1.0);
  EXPECT_EQ(plays.back().right, 0.5);
  EXPECT_EQ(Mix_Playing(-1), channels);
}

// Without an audio device the game still starts and every play is silent.
TEST(SoundBankWithoutDevice, ChoosesFilesButPlaysNothing) {
  TempDir dir;
  StdoutCapture out;
  SoundBank bank(0.8, 1.0, dir.path() / "assets", offline_downloads());
  std::vector<PlayedSound> plays;
  bank.set_listener([&](const PlayedSound& played) { plays.push_back(played); });
  EXPECT_EQ(bank.file_of("tick").filename(), "fallback_tick.wav");
  EXPECT_FALSE(bank.has("tick"));
  bank.play("target", 1.0);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_FALSE(plays[0].started);
  EXPECT_TRUE(plays[0].resolved.empty());
  EXPECT_NEAR(plays[0].left, 0.0, 1e-12);
  EXPECT_NEAR(plays[0].right, 0.8, 1e-12);
}

}  // namespace
}  // namespace zelvane::testing
