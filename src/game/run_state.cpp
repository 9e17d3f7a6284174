#include "game/run_state.hpp"

#include <algorithm>
#include <cmath>

namespace zelvane {

const WorldRules& world_rules(bool hard_world) { return hard_world ? HARD_WORLD : NORMAL_WORLD; }

double base_difficulty_for(std::string_view setting, bool slow_cues) {
  double base = 1.0;
  if (setting == "Easy") base = 1.25;
  if (setting == "Hard") base = 0.75;
  return slow_cues ? base * SLOW_CUES_FACTOR : base;
}

namespace {

int points_for(const Cue& cue, const RunModifiers& modifiers) {
  const int points = cue.kind == CueKind::Hazard ? 15 : 10;
  return modifiers.score_boost ? static_cast<int>(std::ceil(points * 1.25)) : points;
}

}  // namespace

RunState::RunState(const RunSetup& setup)
    : rules_(&world_rules(setup.hard_world)),
      started_(setup.started),
      base_difficulty_(setup.base_difficulty),
      next_spawn_(setup.started + FIRST_CUE_DELAY),
      lives_(setup.extra_life ? 4 : 3),
      shield_available_(setup.shield_available) {}

const FrameTime& RunState::begin_frame(double now) {
  // Whole scaled seconds: the pressure falls in steps, once per run second.
  const double scaled = std::trunc((now - started_) * rules_->time_speed);
  frame_.now = now;
  frame_.elapsed = std::max(0LL, static_cast<long long>(scaled));
  frame_.pressure = std::max(rules_->pressure_floor, 1.0 - static_cast<double>(frame_.elapsed) / rules_->pressure_span);
  frame_.difficulty = base_difficulty_ * frame_.pressure;
  return frame_;
}

bool RunState::spawn_due() const { return !cue_ && frame_.now >= next_spawn_; }

void RunState::start_cue(const Cue& cue) { cue_ = cue; }

bool RunState::repeat_due() const { return cue_ && frame_.now >= cue_->pulse_after; }

void RunState::schedule_repeat() { cue_->pulse_after = frame_.now + rules_->repeat_interval; }

bool RunState::deadline_passed() const { return cue_ && frame_.now >= cue_->deadline; }

void RunState::miss() {
  note_life_lost();
  wait_before_next_cue(MISS_PAUSE * frame_.difficulty);
}

AnswerOutcome RunState::answer(int direction, const RunModifiers& modifiers, double pause_factor) {
  AnswerOutcome outcome = AnswerOutcome::Wrong;
  if (resolve_input(*cue_, direction)) {
    outcome = AnswerOutcome::Correct;
    score_ += points_for(*cue_, modifiers);
  } else if (cue_->kind == CueKind::Hazard && shield_available_) {
    outcome = AnswerOutcome::Shielded;
    shield_available_ = false;
  } else {
    note_life_lost();
  }
  wait_before_next_cue(pause_factor * frame_.difficulty);
  return outcome;
}

void RunState::note_life_lost() {
  --lives_;
  if (lives_ <= 0 && !last_life_lost_) last_life_lost_ = frame_.now;
}

void RunState::wait_before_next_cue(double pause) {
  cue_.reset();
  next_spawn_ = frame_.now + std::max(SHORTEST_PAUSE, pause);
}

}  // namespace zelvane
