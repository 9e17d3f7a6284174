#pragma once
// The cue model: five lanes, signals and hazards, and the judging of a
// direction.
#include <array>

namespace zelvane {

// The five positions a cue can take, as pans (-1.0 hard left to 1.0 hard
// right).
inline constexpr std::array<double, 5> LANES = {-1.0, -0.5, 0.0, 0.5, 1.0};

// A signal is caught by pressing toward it, a hazard dodged by pressing away.
enum class CueKind { Signal, Hazard };

// The one live cue of a run. Times are monotonic-clock seconds.
struct Cue {
  CueKind kind = CueKind::Signal;
  double lane = 0.0;
  double born = 0.0;  // no rule of the run reads it; kept as the record of when it came
  double deadline = 0.0;
  double pulse_after = 0.0;
};

// The sound key a cue sounds with: "hazard" for a hazard, "target" else.
const char* cue_sound(const Cue& cue);

// -1 left, 0 centre (|lane| < 0.2), +1 right.
int lane_side(double lane);

// Whether the direction (-1 left, 0 centre, +1 right) answers the cue:
// toward a signal, away from a hazard, and Left or Right (never Up) for a
// hazard at the centre.
bool resolve_input(const Cue& cue, int direction);

}  // namespace zelvane
