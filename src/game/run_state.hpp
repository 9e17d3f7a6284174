#pragma once
// The state of one run and its rules, apart from SDL, sound and speech: the
// play loop asks it what is due in a frame and tells it what happened, and
// it answers with named outcomes. Times are monotonic-clock seconds.
#include <optional>
#include <string_view>

#include "game/cue.hpp"

namespace zelvane {

// The constants that differ between the normal world and Hard World.
struct WorldRules {
  double time_speed;       // run seconds per real second
  double pressure_floor;   // the lowest pressure factor
  double pressure_span;    // scaled seconds from full pressure factor 1.0 to 0.0
  double repeat_interval;  // seconds between repetitions of a live cue
  double pause_low;        // range of the random factor of the pause after an answer
  double pause_high;
};

inline constexpr WorldRules NORMAL_WORLD{1.0, 0.55, 180.0, 0.45, 0.25, 0.8};
inline constexpr WorldRules HARD_WORLD{3.0, 0.32, 75.0, 0.24, 0.18, 0.48};

const WorldRules& world_rules(bool hard_world);

// The seconds from the start of a run to its first cue.
inline constexpr double FIRST_CUE_DELAY = 1.0;
// How long a cue stays live, as a multiple of the difficulty.
inline constexpr double CUE_LIFE = 1.75;
// The pause after a missed cue, as a multiple of the difficulty.
inline constexpr double MISS_PAUSE = 0.35;
// No pause before the next cue is shorter than this, in seconds.
inline constexpr double SHORTEST_PAUSE = 0.08;
// The factor a slow-cues charge applies to the base difficulty.
inline constexpr double SLOW_CUES_FACTOR = 1.18;
// The wait after the end-of-run speech, in seconds.
inline constexpr double END_OF_RUN_WAIT = 0.4;
// A player answering as fast as they can is still pressing keys for the
// last cue when the run ends: keys pressed up to this long after the last
// life was lost, in seconds, are the run's and never reach the main menu.
inline constexpr double LAST_KEYS_HELD = 0.5;

// 1.25 for "Easy", 1.0 for "Normal", 0.75 for "Hard" (and 1.0 for anything
// else), times the slow-cues factor when the run has slow cues.
double base_difficulty_for(std::string_view setting, bool slow_cues);

// What a frame reads of the clock: everything computed from its one `now`.
struct FrameTime {
  double now = 0.0;
  long long elapsed = 0;  // whole run seconds, scaled by the world's time speed
  double pressure = 1.0;  // from 1.0 down to the world's floor
  double difficulty = 1.0;
};

// What an answer did to the run: it scored, the shield forgave it, or it
// cost a life.
enum class AnswerOutcome { Correct, Shielded, Wrong };

// What the player's items change about an answer, asked at the answer.
struct RunModifiers {
  bool score_boost = false;  // points x 1.25, rounded up
};

struct RunSetup {
  double started = 0.0;
  double base_difficulty = 1.0;
  bool hard_world = false;
  bool extra_life = false;
  bool shield_available = false;
};

class RunState {
 public:
  explicit RunState(const RunSetup& setup);

  // Reads the frame's time; every later test of the frame uses it.
  const FrameTime& begin_frame(double now);
  const FrameTime& frame() const { return frame_; }
  const WorldRules& rules() const { return *rules_; }

  bool out_of_lives() const { return lives_ <= 0; }
  // The `now` of the frame in which the last life was lost; nothing while
  // lives are left.
  std::optional<double> last_life_lost() const { return last_life_lost_; }

  // Creation: no cue live and the pause before the next one is over.
  bool spawn_due() const;
  void start_cue(const Cue& cue);

  // Repetition: the live cue is due to sound again; after sounding it the
  // next repetition is counted from this frame, not from the old due time.
  bool repeat_due() const;
  void schedule_repeat();

  // Deadline: the live cue was not answered in time. miss() takes a life,
  // drops the cue and sets the pause before the next one.
  bool deadline_passed() const;
  void miss();

  // Judges the direction (-1 left, 0 centre, +1 right) against the live cue
  // and says what it did: a right answer scores 10 for a signal and 15 for a
  // hazard (13 and 19 with the score boost); a wrong answer to a hazard is
  // forgiven by the shield, once per run, which is then used up; any other
  // wrong answer costs a life. After any answer no cue is live, and the next
  // one comes after a pause of pause_factor times the difficulty
  // (pause_factor drawn by the caller between the world's pause_low and
  // pause_high). Only called with a live cue.
  AnswerOutcome answer(int direction, const RunModifiers& modifiers, double pause_factor);

  const std::optional<Cue>& cue() const { return cue_; }
  int lives() const { return lives_; }
  long long score() const { return score_; }
  double next_spawn() const { return next_spawn_; }

 private:
  void wait_before_next_cue(double pause);
  void note_life_lost();

  const WorldRules* rules_;
  double started_;
  double base_difficulty_;
  double next_spawn_;
  int lives_;
  long long score_ = 0;
  bool shield_available_;
  std::optional<Cue> cue_;
  FrameTime frame_;
  std::optional<double> last_life_lost_;
};

}  // namespace zelvane
