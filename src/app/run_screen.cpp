#include <algorithm>

#include "app/vantrel.hpp"
#include "audio/speaker.hpp"
#include "audio/sound_bank.hpp"
#include "audio/music_bank.hpp"
#include "game/run_state.hpp"
#include "records/progress.hpp"
#include "records/settings.hpp"

namespace zelvane {
namespace {

// How a run's frame loop ended.
enum class RunEnd { Closed, Paused, OutOfLives };

// One call of play_game: it sets the run up, gives the shared frame loop its
// frame and input steps, and ends the run when the lives are gone. Sound,
// speech and the records go through the game; the rules live in RunState.
class Run {
 public:
  explicit Run(Vantrel& game) : game_(game), state_(set_up()) {}

  void play() {
    ScreenHooks hooks;
    hooks.frame = [this] { return frame(); };
    hooks.on_input = [this](const Input& input) { return handle(input); };
    hooks.timed = true;
    game_.screen_loop(hooks);
    if (end_ == RunEnd::OutOfLives) finish();
  }

 private:
  // Charges are used, and written, before the first cue; they stay used
  // however the run ends.
  RunState set_up() {
    game_.music->play(game_.selected_music_key());
    RunSetup setup;
    setup.extra_life = game_.consume("extra_life");
    const bool slow_cues = game_.consume("slow_cues");
    setup.shield_available = game_.charges("hazard_shield") > 0;
    setup.started = game_.clock->now();
    setup.base_difficulty = base_difficulty_for(setting_text(game_.settings, "difficulty"), slow_cues);
    setup.hard_world = setting_flag(game_.settings, "hard_world");
    game_.sound->play("start");
    game_.speaker->say(game_.tr("game_start"));
    return RunState(setup);
  }

  // Everything of a frame before its events, in this order, all on the
  // frame's one reading of the clock: the life test, creation, repetition,
  // deadline. The order decides that a new cue sounds twice in the frame of
  // its creation and that a key handled in the frame of the deadline comes
  // too late.
  std::optional<ScreenText> frame() {
    state_.begin_frame(game_.clock->now());
    if (state_.out_of_lives()) {
      end_ = RunEnd::OutOfLives;
      return std::nullopt;
    }
    create_cue();
    repeat_cue();
    check_deadline();
    ScreenText text = status();
    // The status changes without being said; a braille reader still reads it.
    game_.speaker->show_status(text.line);
    return text;
  }

  void create_cue() {
    if (!state_.spawn_due()) return;
    const FrameTime& time = state_.frame();
    state_.start_cue(game_.spawn_cue(time.now, time.difficulty));
    game_.announce_cue(*state_.cue());
  }

  void repeat_cue() {
    if (!state_.repeat_due()) return;
    game_.announce_cue(*state_.cue());
    state_.schedule_repeat();
  }

  void check_deadline() {
    if (!state_.deadline_passed()) return;
    state_.miss();
    game_.sound->play("fail");
    game_.speaker->say(game_.tr("miss", {{"lives", state_.lives()}}));
  }

  // The coin balance shown is the one before this run is settled.
  ScreenText status() const {
    const TextArgs values = {{"score", state_.score()},
                             {"lives", state_.lives()},
                             {"time", state_.frame().elapsed},
                             {"coins", progress_count(game_.progress, "coins")}};
    return ScreenText{game_.tr("app"), game_.tr("hud", values), game_.tr("game_footer")};
  }

  Reaction handle(const Input& input) {
    if (input.kind == InputKind::Echo) {
      game_.play_echo();
      return Reaction::Stay;
    }
    if (input.is({SDLK_ESCAPE})) return pause();
    const std::optional<int> direction = direction_for_key(input.key);
    if (direction && state_.cue()) answer(*direction);
    return Reaction::Stay;
  }

  // Escape settles the run but says nothing of coins or records.
  Reaction pause() {
    game_.speaker->say(game_.tr("paused"));
    game_.save_run(state_.score());
    end_ = RunEnd::Paused;
    return Reaction::Leave;
  }

  void answer(int direction) {
    const Cue cue = *state_.cue();
    // Drawn for every answer, the shield's included, so the generator's
    // sequence does not depend on how the answer went.
    const WorldRules& rules = state_.rules();
    const double pause = game_.random().between(rules.pause_low, rules.pause_high);
    const RunModifiers modifiers{.score_boost = game_.owned("score_boost")};
    switch (state_.answer(direction, modifiers, pause)) {
      case AnswerOutcome::Correct:
        game_.sound->play("success", cue.lane);
        game_.speaker->say(game_.tr("good", {{"score", state_.score()}}));
        break;
      case AnswerOutcome::Shielded:
        game_.consume("hazard_shield");
        game_.sound->play("success", cue.lane);
        game_.speaker->say(game_.tr("shield", {{"lives", state_.lives()}}));
        break;
      case AnswerOutcome::Wrong:
        game_.sound->play("fail", cue.lane);
        game_.speaker->say(game_.tr("wrong", {{"lives", state_.lives()}}));
        break;
    }
  }

  // The best score is compared before settlement, which raises it. No key
  // is answered here: each line queues behind the one before, so the last
  // life's line, the end-of-run line and the new-record line are each heard
  // whole, and the main menu's entry speech follows them.
  void finish() {
    const long long score = state_.score();
    const bool new_best = score > progress_count(game_.progress, "high_score");
    const long long coins = game_.save_run(score);
    game_.sound->play("fail");
    game_.speaker->say(game_.tr("game_over", {{"score", score}, {"coins", coins}}));
    if (new_best && score > 0) game_.speaker->say(game_.tr("new_record", {{"score", score}}));
    game_.tell_unsaved_change();
    hold_last_keys();
  }

  // Waits at least END_OF_RUN_WAIT, and until LAST_KEYS_HELD after the last
  // life was lost; the keys pressed until then (from the frame that ended
  // the run on) answered the run's last cue and are dropped, so the main
  // menu neither moves nor cuts the end-of-run lines for them.
  void hold_last_keys() {
    double wait = END_OF_RUN_WAIT;
    if (const auto lost = state_.last_life_lost()) {
      wait = std::max(wait, *lost + LAST_KEYS_HELD - game_.clock->now());
    }
    game_.clock->sleep(wait);
    drop_pending_keys();
  }

  Vantrel& game_;
  RunState state_;
  RunEnd end_ = RunEnd::Closed;
};

}  // namespace

Cue Vantrel::spawn_cue(double now, double difficulty) {
  Cue cue;
  cue.lane = LANES[rng_.index(LANES.size())];
  cue.kind = rng_.unit() < 0.28 ? CueKind::Hazard : CueKind::Signal;
  cue.born = now;
  cue.deadline = now + CUE_LIFE * difficulty;
  cue.pulse_after = now;
  return cue;
}

void Vantrel::announce_cue(const Cue& cue) { sound->play(cue_sound(cue), cue.lane, 1.0); }


void Vantrel::play_game() { Run(*this).play(); }

}  // namespace zelvane
