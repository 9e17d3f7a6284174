#include "audio/tone.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "audio/partial_file.hpp"
#include "support/console.hpp"

namespace zelvane {
namespace {

constexpr int kSampleRate = 44100;
constexpr double kPeak = 23000.0;
constexpr int kAttackSamples = 300;   // about 6.8 ms
constexpr int kReleaseSamples = 600;  // about 13.6 ms
constexpr double kGapSeconds = 0.025;

void put_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put_u32(std::string& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v & 0xffff));
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
}

// The canonical 44-byte header of a mono 16-bit PCM file at 44100 Hz.
std::string wav_header(std::uint32_t sample_count) {
  const std::uint32_t data_bytes = sample_count * 2;
  std::string out;
  out += "RIFF";
  put_u32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // mono
  put_u32(out, kSampleRate);
  put_u32(out, kSampleRate * 2);  // bytes per second
  put_u16(out, 2);                // block align
  put_u16(out, 16);               // bits per sample
  out += "data";
  put_u32(out, data_bytes);
  return out;
}

}  // namespace

const std::vector<FallbackSound> FALLBACK_SOUNDS = {
    {"fallback_tick.wav", {{880, 0.05}}},
    {"fallback_target.wav", {{660, 0.08}, {990, 0.08}}},
    {"fallback_hazard.wav", {{160, 0.12}, {90, 0.12}}},
    {"fallback_success.wav", {{523, 0.06}, {659, 0.06}, {784, 0.1}}},
    {"fallback_fail.wav", {{220, 0.12}, {110, 0.16}}},
    {"fallback_start.wav", {{392, 0.05}, {523, 0.05}, {784, 0.12}}},
};

std::vector<short> tone_samples(const std::vector<Tone>& tones) {
  std::vector<short> samples;
  const int gap = static_cast<int>(kSampleRate * kGapSeconds);
  for (const auto& [frequency, duration] : tones) {
    const int count = static_cast<int>(kSampleRate * duration);
    for (int i = 0; i < count; ++i) {
      const double envelope = std::min(1.0, i / static_cast<double>(kAttackSamples)) *
                              std::min(1.0, (count - i) / static_cast<double>(kReleaseSamples));
      const double phase = ((2.0 * std::numbers::pi * frequency) * i) / kSampleRate;
      samples.push_back(static_cast<short>(std::trunc((kPeak * envelope) * std::sin(phase))));
    }
    samples.insert(samples.end(), static_cast<std::size_t>(gap), 0);
  }
  return samples;
}

std::string tone_wav(const std::vector<Tone>& tones) {
  const std::vector<short> samples = tone_samples(tones);
  std::string bytes = wav_header(static_cast<std::uint32_t>(samples.size()));
  for (short s : samples) put_u16(bytes, static_cast<std::uint16_t>(s));
  return bytes;
}

void write_tone(const std::filesystem::path& path, const std::vector<Tone>& tones) {
  const std::string bytes = tone_wav(tones);
  // Written whole or not at all, so that a write cut short (a full disk, a
  // file size limit) never leaves a cut file that counts as present.
  WholeFileWriter file(path);
  file.write(bytes);
  if (const int error = file.settle()) throw std::runtime_error(file_failure("write", path, error));
}

void generate_fallbacks(const std::filesystem::path& sounds_dir) {
  for (const auto& fallback : FALLBACK_SOUNDS) {
    const auto path = sounds_dir / fallback.file;
    // A file of that name is kept whatever it holds. When the folder cannot
    // even be searched, the write below fails and says so.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) continue;
    try {
      write_tone(path, fallback.tones);
    } catch (const std::exception& error) {
      print_error(std::string("Fallback sound not written: ") + error.what());
    }
  }
}

}  // namespace zelvane
