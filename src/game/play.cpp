#include "app/vantrel.hpp"

namespace zelvane {

Cue Vantrel::spawn_cue(double now, double difficulty) {
  Cue cue;
  cue.lane = LANES[rng_.index(LANES.size())];
  cue.kind = rng_.unit() < 0.28 ? "hazard" : "signal";
  cue.born = now;
  cue.deadline = now + 1.75 * difficulty;
  cue.pulse_after = now;
  return cue;
}

void Vantrel::announce_cue(const Cue& cue) { sound->play(cue.kind == "hazard" ? "hazard" : "target", cue.lane, 1.0); }

bool Vantrel::resolve_input(const Cue& cue, int direction) const { return judge(cue, direction); }

void Vantrel::play_game() {}

}  // namespace zelvane
