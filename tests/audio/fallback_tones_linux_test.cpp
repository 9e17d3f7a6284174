#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "audio_fixture.hpp"
#include "audio/sound_bank.hpp"
#include "audio/tone.hpp"

namespace zelvane::testing {
namespace {

struct FallbackFile {
  std::string name;
  std::size_t samples;
  std::size_t bytes;
};

// Sample counts and file sizes the game's six fallback sounds must have.
const std::vector<FallbackFile> kFallbackFiles = {
    {"fallback_tick.wav", 3307, 6658},     {"fallback_target.wav", 9260, 18564},
    {"fallback_hazard.wav", 12788, 25620}, {"fallback_success.wav", 13008, 26060},
    {"fallback_fail.wav", 14552, 29148},   {"fallback_start.wav", 13008, 26060},
};

constexpr std::size_t kGapSamples = 1102;
constexpr std::size_t kHeaderBytes = 44;

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::vector<int> samples_of(const std::string& bytes) {
  std::vector<int> samples;
  for (std::size_t at = kHeaderBytes; at + 1 < bytes.size(); at += 2) {
    samples.push_back(static_cast<std::int16_t>(le16(bytes, at)));
  }
  return samples;
}

class FallbackTones : public ::testing::Test {
 protected:
  void SetUp() override { generate_fallbacks(dir.path()); }
  std::filesystem::path file(const std::string& name) const { return dir.path() / name; }
  TempDir dir;
};

TEST_F(FallbackTones, EachFileIsACanonicalMonoWavOfTheRightLengthEndingInTheGap) {
  int loudest = 0;
  for (const auto& expected : kFallbackFiles) {
    SCOPED_TRACE(expected.name);
    const std::string bytes = read_bytes(file(expected.name)).value_or("");
    ASSERT_EQ(bytes.size(), expected.bytes);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), expected.bytes - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1u);       // PCM
    EXPECT_EQ(le16(bytes, 22), 1u);       // mono
    EXPECT_EQ(le32(bytes, 24), 44100u);   // frames per second
    EXPECT_EQ(le32(bytes, 28), 88200u);   // bytes per second
    EXPECT_EQ(le16(bytes, 32), 2u);       // block align
    EXPECT_EQ(le16(bytes, 34), 16u);      // bits per sample
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), 2 * expected.samples);

    const std::vector<int> samples = samples_of(bytes);
    ASSERT_EQ(samples.size(), expected.samples);
    EXPECT_TRUE(std::all_of(samples.end() - kGapSamples, samples.end(), [](int s) { return s == 0; }));
    EXPECT_NE(samples[samples.size() - kGapSamples - 1], 0) << "the gap is 1102 samples, not more";
    for (int s : samples) loudest = std::max(loudest, std::abs(s));
  }
  EXPECT_EQ(loudest, 22999);
}

TEST_F(FallbackTones, TickToneHasTheKnownSamplesAtBothEnds) {
  const std::vector<int> samples = samples_of(read_bytes(file("fallback_tick.wav")).value_or(""));
  ASSERT_EQ(samples.size(), 3307u);
  EXPECT_EQ(samples[0], 0);
  EXPECT_EQ(samples[1], 9);
  EXPECT_EQ(samples[2], 38);
  EXPECT_EQ(samples[10], 728);
  EXPECT_EQ(samples[2203], -19);
  EXPECT_EQ(samples[2204], -4);
  EXPECT_EQ(samples[2205], 0);
}

// sox reads the header on its own: the same rate, channels, depth, length,
// the same sample bytes, and a peak of 22999 / 32768 of full scale.
TEST_F(FallbackTones, SoxReadsTheTargetFileAsWritten) {
  const std::string path = quoted(file("fallback_target.wav"));
  EXPECT_EQ(run_command("soxi -r " + path), "44100\n");
  EXPECT_EQ(run_command("soxi -c " + path), "1\n");
  EXPECT_EQ(run_command("soxi -b " + path), "16\n");
  EXPECT_EQ(run_command("soxi -s " + path), "9260\n");
  EXPECT_EQ(run_command("soxi -e " + path), "Signed Integer PCM\n");
  const std::string bytes = read_bytes(file("fallback_target.wav")).value_or("");
  EXPECT_EQ(run_command("sox " + path + " -t s16 -L -"), bytes.substr(kHeaderBytes));
  EXPECT_NE(run_command("sox " + path + " -n stat 2>&1").find("Maximum amplitude:     0.701874"), std::string::npos);
}

TEST(ToneSamples, ZeroDurationToneGivesOnlyItsGap) {
  const std::vector<short> samples = tone_samples({{440, 0.0}, {880, 0.0}});
  EXPECT_EQ(samples, std::vector<short>(2 * kGapSamples, 0));
}

TEST(GenerateFallbacks, AnExistingFileIsKeptWhateverItHolds) {
  TempDir dir;
  write_bytes(dir.path() / "fallback_fail.wav", "");
  write_bytes(dir.path() / "fallback_tick.wav", "not a sound");
  generate_fallbacks(dir.path());
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "fallback_fail.wav"), 0u);
  EXPECT_EQ(read_bytes(dir.path() / "fallback_tick.wav"), "not a sound");
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "fallback_hazard.wav"), 25620u);
}

// A first start that cannot finish the fallbacks (a file size limit here, a
// full disk alike) leaves each one whole or absent, never cut: a cut file
// would count as present and never be written again.
TEST(GenerateFallbacks, AWriteCutShortLeavesNoFileAndTheNextStartWritesItWhole) {
  constexpr std::uintmax_t kLimit = 20000;  // bytes: room for the tick and target files
  TempDir dir;
  const std::string errors = text_under_file_size_limit(kLimit, [&] {
    StderrCapture err;
    generate_fallbacks(dir.path());
    return err.text();
  });
  std::string expected_errors;
  std::set<std::string> written;
  for (const auto& file : kFallbackFiles) {
    if (file.bytes <= kLimit) {
      written.insert(file.name);
      EXPECT_EQ(std::filesystem::file_size(dir.path() / file.name), file.bytes) << file.name;
    } else {
      expected_errors += "Fallback sound not written: Could not write " + file.name + ": File too large\n";
    }
  }
  std::set<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    present.insert(entry.path().filename().string());
  }
  EXPECT_EQ(present, written);
  EXPECT_EQ(errors, expected_errors);

  generate_fallbacks(dir.path());
  for (const auto& file : kFallbackFiles) {
    EXPECT_EQ(std::filesystem::file_size(dir.path() / file.name), file.bytes) << file.name;
  }
}

// A sound folder that is a plain file fails every write, also for root; the
// bank then takes each tone from memory, so the game still sounds.
TEST(GenerateFallbacks, UnwritableFilesArePassedOverWithOneLineEachAndTakenFromMemory) {
  TempDir dir;
  const auto sounds = dir.path() / "assets" / "sounds";
  std::filesystem::create_directories(sounds.parent_path());
  write_bytes(sounds, "in the way");
  StderrCapture err;
  StdoutCapture out;
  ASSERT_NO_THROW(generate_fallbacks(sounds));
  std::istringstream lines(err.text());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) EXPECT_NE(line.find("fallback_"), std::string::npos);
  EXPECT_EQ(count, 6);
  EXPECT_TRUE(out.lines().empty());

  // Without a mixer nothing is decoded; the choice of each key's tone is
  // what this shows (the whole game, with its mixer, plays them:
  // UnusableFolder in the app tests).
  SoundBank bank(1.0, 1.0, dir.path() / "assets", offline_downloads());
  for (const auto& file : kFallbackFiles) {
    const std::string key = file.name.substr(9, file.name.size() - 13);  // fallback_<key>.wav
    EXPECT_EQ(bank.file_of(key), sounds / file.name) << key;
    EXPECT_FALSE(std::filesystem::exists(bank.file_of(key))) << key;
  }
}

}  // namespace
}  // namespace zelvane::testing
