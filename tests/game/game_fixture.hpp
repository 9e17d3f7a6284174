#pragma once
// The fixture of the game tests: whole runs driven frame by frame, with the
// frame arithmetic of the scripted clock, the next cue placed through the
// game's own generator, and a scripted player who hears each new cue and
// answers it one frame later.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/cue.hpp"
#include "testkit/test_game.hpp"

namespace zelvane::testing {

// How the scripted player answers a cue.
enum class Reply { Correct, Wrong, None };

struct PlannedCue {
  double lane;
  std::string kind;  // "signal" or "hazard"
  Reply reply = Reply::None;
};

// The key that answers a cue at this lane rightly or wrongly (arrow keys).
SDL_Keycode answer_key(double lane, const std::string& kind, bool correct);

class RunHarness {
 public:
  explicit RunHarness(GameOptions options = {});

  TestGame t;
  std::vector<int> sound_frames;  // the frame in which t.sounds[i] was played

  // The frame now in progress (frames count from 1, as the clock's do).
  int current_frame() { return t.clock().frames + 1; }
  // The `now` that frame n will read (n not before the frame in progress),
  // stalls included.
  double time_of(int frame);
  // The first frame, from the one in progress on, whose `now` is at or
  // after due.
  int first_frame_at(double due);
  // Makes the n-th frame wait take the given seconds longer, as a slow
  // frame would.
  void stall_after_frame(int frame, double seconds);
  // Pushes the key during frame n, so that the run handles it in frame n + 1.
  void key_in_frame(int frame, SDL_Keycode key);

  // Seeds the game's one generator so that the next cue it creates has this
  // lane and kind (only valid while nothing else draws before that cue).
  void place_next_cue(double lane, const std::string& kind);

  // Places the first planned cue now and each later one in the frame after
  // the previous one was answered (or, unanswered, after it was created);
  // answers each in the frame after it is created. An unanswered cue is let
  // run out in one long frame (a stall of 3 s), so that misses take few
  // frames; so are the cues after the plan. Checks that every cue heard is
  // the one planned.
  void follow(std::vector<PlannedCue> plan);

  // Lets the first cue of the next run come in its second frame: the first
  // frame takes a second longer.
  void hurry_first_cue() { stall_after_frame(current_frame(), 1.0); }

  // Starts a run from the clock's present state and returns when it ends.
  void play();
  double started = 0.0;   // `now` of the run's set-up
  int first_frame = 0;    // number of the run's first frame

  // Spoken texts, in order, from the n-th on.
  std::vector<std::string> spoken_from(std::size_t first = 0) const;
  // Sounds as "name@pan" from the n-th on.
  std::vector<std::string> sounds_from(std::size_t first = 0) const;

  // Called after every sound has been recorded (and, for a new cue, after
  // the player has planned its answer), with the number of cues heard.
  std::function<void(const PlayedSound&, std::size_t cues_heard)> after_sound;

 private:
  void on_sound(const PlayedSound& sound);
  void on_new_cue(const PlayedSound& sound);

  std::map<int, double> stalls_;
  std::vector<PlannedCue> plan_;
  bool following_ = false;
  std::size_t heard_cues_ = 0;
};

std::string sound_id(const std::string& name, double pan);

// The Progress file as written, or null when there is none yet.
nlohmann::json progress_file(const TestGame& t);

}  // namespace zelvane::testing
