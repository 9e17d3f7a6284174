#pragma once
// Synthesised fallback tones, so the game sounds right with no download.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zelvane {

// (frequency in hertz, duration in seconds)
using Tone = std::pair<double, double>;

struct FallbackSound {
  std::string file;
  std::vector<Tone> tones;
};

extern const std::vector<FallbackSound> FALLBACK_SOUNDS;

// The 16-bit mono samples of a list of tones at 44100 Hz, each tone followed
// by a 1102-sample gap of silence.
std::vector<short> tone_samples(const std::vector<Tone>& tones);

// The tones as the bytes of a canonical 44-byte-header mono 16-bit PCM WAV
// file, for the mixer to decode from memory where no file can be written.
std::string tone_wav(const std::vector<Tone>& tones);

// Writes the tones as a canonical 44-byte-header mono 16-bit PCM WAV file,
// replacing any file of that name once the whole file is written under a
// temporary name beside it (see partial_file.hpp). Throws std::runtime_error
// on a file system error ("Could not write fallback_tick.wav: No space left
// on device"), naming the file by its name alone.
void write_tone(const std::filesystem::path& path, const std::vector<Tone>& tones);

// Writes those of the six fallback files that are missing in the folder. A
// file that cannot be written is passed over with one line on standard error.
void generate_fallbacks(const std::filesystem::path& sounds_dir);

}  // namespace zelvane
