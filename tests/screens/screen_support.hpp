#pragma once
// Small readers shared by the screen tests: what the game said, played and
// wrote, in the forms the assertions compare.
#include <string>
#include <vector>

#include "records/json_store.hpp"
#include "support/test_game.hpp"

namespace zelvane::testing {

// A game whose program folder starts with these record files (none where
// the text is empty).
inline GameOptions with_records(std::string settings_json, std::string progress_json = "") {
  GameOptions options;
  options.settings_json = std::move(settings_json);
  options.progress_json = std::move(progress_json);
  return options;
}

inline std::vector<std::string> spoken_texts(const TestGame& t) {
  std::vector<std::string> texts;
  for (const auto& s : t.speech->spoken) texts.push_back(s.text);
  return texts;
}

inline std::vector<std::string> sound_names(const TestGame& t) {
  std::vector<std::string> names;
  for (const auto& s : t.sounds) names.push_back(s.name);
  return names;
}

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

}  // namespace zelvane::testing
