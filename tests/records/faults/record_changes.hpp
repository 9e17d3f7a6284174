#pragma once
// The changes of a record that the save tests put through each way of
// saving: one of each kind the game makes.
#include <vector>

#include "records/json_store.hpp"
#include "records/progress.hpp"
#include "records/settings.hpp"

namespace zelvane::testing {

// A change of a record as the game makes one, before and after.
struct Change {
  const char* name;
  const char* file;
  Document before;
  Document after;
};

inline std::vector<Change> changes() {
  Document settings = DEFAULT_SETTINGS;
  Document quieter = settings;
  quieter["music_volume"] = 0.5;  // a shorter text than 0.45
  Document rich = DEFAULT_PROGRESS;
  rich["coins"] = 100;
  Document bought = rich;
  bought["coins"] = 70;  // one digit less: the new record is shorter
  bought["consumables"]["extra_life"] = 1;
  Document ran = DEFAULT_PROGRESS;
  ran["coins"] = 5;
  Document settled = ran;
  settled["coins"] = 15;
  settled["high_score"] = 100;
  settled["total_runs"] = 1;
  return {
      {"a settings change", "settings.json", settings, quieter},
      {"a shop purchase", "progress.json", rich, bought},
      {"the end of a run", "progress.json", ran, settled},
  };
}

}  // namespace zelvane::testing
