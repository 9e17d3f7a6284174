#pragma once
// The fixture of the screen tests: what the game wrote, in the forms the
// assertions compare, and keys pressed together in one frame. What it said
// and played comes from testkit/test_game.hpp.
#include <string>
#include <vector>

#include "records/json_store.hpp"
#include "testkit/test_game.hpp"

namespace zelvane::testing {

inline bool on_disk(const TestGame& t, const std::string& name) {
  return std::filesystem::exists(t.root() / name);
}

// The record as written on disk; null when the file is absent.
inline Document disk_record(const TestGame& t, const std::string& name) {
  if (!on_disk(t, name)) return nullptr;
  return Document::parse(t.read_file(name));
}

inline void forget_file(const TestGame& t, const std::string& name) { std::filesystem::remove(t.root() / name); }

// Schedules key presses for one frame, so they are all handled in the same
// batch of the next frame.
inline void keys_at(TestGame& t, int frame, std::vector<SDL_Keycode> keys) {
  t.clock().at_frame(frame, [keys] {
    for (SDL_Keycode key : keys) push_key(key);
  });
}

// Opens a screen (&Vantrel::settings_menu, &Vantrel::shop_menu) with the
// given key batches, one per frame from frame 1. The scripted clock ends the
// screen's loop a few frames after the last batch if the script does not
// leave it by itself.
inline void run_screen(TestGame& t, void (Vantrel::*screen)(), const std::vector<std::vector<SDL_Keycode>>& batches) {
  int frame = 1;
  for (const auto& batch : batches) keys_at(t, frame++, batch);
  t.clock().max_frames = frame + 5;
  (t.game().*screen)();
}

}  // namespace zelvane::testing
