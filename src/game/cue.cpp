#include "game/cue.hpp"

#include <cmath>

namespace zelvane {

std::optional<int> direction_for_key(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT:
    case SDLK_a:
      return -1;
    case SDLK_UP:
    case SDLK_w:
      return 0;
    case SDLK_RIGHT:
    case SDLK_d:
      return 1;
    default:
      return std::nullopt;
  }
}

int lane_side(double lane) {
  if (std::fabs(lane) < 0.2) return 0;
  return lane < 0.0 ? -1 : 1;
}

bool judge(const Cue& cue, int direction) {
  const int side = lane_side(cue.lane);
  if (cue.kind != "hazard") return direction == side;
  if (side == 0) return direction != 0;
  return direction == -side;
}

}  // namespace zelvane
