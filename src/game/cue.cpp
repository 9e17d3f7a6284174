#include "game/cue.hpp"

#include <cmath>

namespace zelvane {

const char* cue_sound(const Cue& cue) { return cue.kind == CueKind::Hazard ? "hazard" : "target"; }

int lane_side(double lane) {
  if (std::fabs(lane) < 0.2) return 0;
  return lane < 0.0 ? -1 : 1;
}

bool resolve_input(const Cue& cue, int direction) {
  const int side = lane_side(cue.lane);
  if (cue.kind != CueKind::Hazard) return direction == side;
  if (side == 0) return direction != 0;
  return direction == -side;
}

}  // namespace zelvane
