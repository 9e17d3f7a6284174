/*
 * Drives whole runs by scheduling work on the scripted clock and reacting to the sounds the game
 * plays. A new cue's sound leads through on_sound to on_new_cue, which plans the answer or a stall
 * and the placing of the next cue. The predicted frame times share stalls_ with the clock
 * callbacks, so both must describe the same delays.
 */
#include "game_fixture.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "game/cue.hpp"

namespace zelvane::testing {
namespace {

SDL_Keycode key_of(int direction) {
  if (direction < 0) return SDLK_LEFT;
  return direction == 0 ? SDLK_UP : SDLK_RIGHT;
}

bool is_cue_sound(const PlayedSound& sound) { return sound.name == "target" || sound.name == "hazard"; }

}  // namespace

SDL_Keycode answer_key(double lane, const std::string& kind, bool correct) {
  const int side = lane_side(lane);
  if (kind == "hazard") {
    if (!correct) return SDLK_UP;
    // Away from the cue: side 1 gives Left and side -1 gives Right. At the centre either would do,
    // and Left is used.
    return key_of(side == 0 ? -1 : -side);
  }
  if (correct) return key_of(side);
  return key_of(side == 0 ? -1 : 0);
}

nlohmann::json progress_file(const TestGame& t) {
  const std::string text = t.read_file("progress.json");
  return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
}

std::string sound_id(const std::string& name, double pan) {
  std::ostringstream out;
  // Default stream formatting drops trailing zeros: a pan of 1.0 gives "name@1", and -0.5 gives
  // "name@-0.5".
  out << name << '@' << pan;
  return out.str();
}

RunHarness::RunHarness(GameOptions options) : t(std::move(options)) {
  // The listener keeps this, so the harness must stay at its address while the game can play
  // sounds.
  t->sound->set_listener([this](const PlayedSound& sound) { on_sound(sound); });
}

// Both add frame after frame exactly as the scripted clock does, so the
// rounding of the sums is the clock's own.
double RunHarness::time_of(int frame) {
  double time = t.clock().time;
  // Adds the waits before the wanted frame, not its own: from frame 3, frame 5 costs the waits of
  // 3 and 4.
  for (int n = current_frame(); n < frame; ++n) {
    time += ScriptedClock::kFrame;
    if (auto stall = stalls_.find(n); stall != stalls_.end()) time += stall->second;
  }
  return time;
}

int RunHarness::first_frame_at(double due) {
  int frame = current_frame();
  while (time_of(frame) < due) ++frame;
  return frame;
}

void RunHarness::stall_after_frame(int frame, double seconds) {
  // Stalls on one frame add up. The map serves time_of and the callback moves the real clock, so
  // neither may change alone.
  stalls_[frame] += seconds;
  t.clock().at_frame(frame, [this, seconds] { t.clock().time += seconds; });
}

void RunHarness::key_in_frame(int frame, SDL_Keycode key) {
  t.clock().at_frame(frame, [key] { push_key(key); });
}

void RunHarness::place_next_cue(double lane, const std::string& kind) {
  Random& generator = t->random();
  for (std::uint64_t seed = 1; seed < 100000; ++seed) {
    generator = Random(seed);
    const Cue cue = t->spawn_cue(0.0, 1.0);
    if (cue.lane == lane && (cue.kind == CueKind::Hazard) == (kind == "hazard")) {
      // The trial cue used up draws, so the seed is set again for the game to repeat them.
      generator = Random(seed);
      return;
    }
  }
  FAIL() << "no seed gives a " << kind << " at " << lane;
}

void RunHarness::follow(std::vector<PlannedCue> plan) {
  plan_ = std::move(plan);
  following_ = true;
  heard_cues_ = 0;
  if (!plan_.empty()) place_next_cue(plan_[0].lane, plan_[0].kind);
}

void RunHarness::play() {
  started = t.clock().time;
  first_frame = current_frame();
  t->play_game();
}

void RunHarness::on_sound(const PlayedSound& sound) {
  // A cue's first sound follows some other sound: the start, or the result
  // of the cue before it. Its repetitions follow its own sounds.
  const bool new_cue = is_cue_sound(sound) && (t.sounds.empty() || !is_cue_sound(t.sounds.back()));
  // Recorded only after new_cue is worked out, which needs the previous sound at the back. The
  // frame is pushed alongside to keep both vectors' indexes matched.
  t.sounds.push_back(sound);
  sound_frames.push_back(current_frame());
  if (new_cue) on_new_cue(sound);
  if (after_sound) after_sound(sound, heard_cues_);
}

void RunHarness::on_new_cue(const PlayedSound& sound) {
  const std::size_t index = heard_cues_++;
  if (!following_) return;
  const int frame = current_frame();
  if (index >= plan_.size()) {
    stall_after_frame(frame, 3.0);
    return;
  }
  const PlannedCue& cue = plan_[index];
  EXPECT_EQ(sound_id(sound.name, sound.pan), sound_id(cue.kind == "hazard" ? "hazard" : "target", cue.lane))
      << "cue " << index;
  if (cue.reply == Reply::None) {
    stall_after_frame(frame, 3.0);
  } else {
    key_in_frame(frame, answer_key(cue.lane, cue.kind, cue.reply == Reply::Correct));
  }
  if (index + 1 < plan_.size()) {
    const PlannedCue next = plan_[index + 1];
    // Waits until the answer has been handled in frame + 1, because an answer draws the following
    // pause from the same generator and would use up a seed placed earlier. The next cue is
    // captured by value, as the callback runs after this method returns.
    t.clock().at_frame(frame + 1, [this, next] { place_next_cue(next.lane, next.kind); });
  }
}

std::vector<std::string> RunHarness::spoken_from(std::size_t first) const {
  std::vector<std::string> texts;
  for (std::size_t i = first; i < t.speech->spoken.size(); ++i) texts.push_back(t.speech->spoken[i].text);
  return texts;
}

std::vector<std::string> RunHarness::sounds_from(std::size_t first) const {
  std::vector<std::string> ids;
  for (std::size_t i = first; i < t.sounds.size(); ++i) ids.push_back(sound_id(t.sounds[i].name, t.sounds[i].pan));
  return ids;
}

}  // namespace zelvane::testing
