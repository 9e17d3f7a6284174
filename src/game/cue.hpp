#pragma once
// The cue model: five lanes, signals and hazards, and the judging of a key.
#include <SDL.h>

#include <array>
#include <optional>
#include <string>

namespace zelvane {

// The five positions a cue can take, as pans (-1.0 hard left to 1.0 hard
// right).
inline constexpr std::array<double, 5> LANES = {-1.0, -0.5, 0.0, 0.5, 1.0};

// The one live cue of a run. Times are monotonic-clock seconds.
struct Cue {
  std::string kind;  // "signal" or "hazard"
  double lane = 0.0;
  double born = 0.0;
  double deadline = 0.0;
  double pulse_after = 0.0;
};

// Left/A -1, Up/W 0, Right/D +1; nothing for any other key.
std::optional<int> direction_for_key(SDL_Keycode key);

// -1 left, 0 centre (|lane| < 0.2), +1 right.
int lane_side(double lane);

// Whether the direction answers the cue: toward a signal, away from a hazard,
// and Left or Right (never Up) for a hazard at the centre.
bool judge(const Cue& cue, int direction);

}  // namespace zelvane
