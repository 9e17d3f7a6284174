#pragma once
// The record of the journal tests: a rich progress record, and what a kill
// between the overwrite and the truncate of a shorter one used to leave.
#include <string>

#include "records/json_store.hpp"
#include "records/progress.hpp"

namespace zelvane::testing {

inline Document rich_progress() {
  Document record = DEFAULT_PROGRESS;
  record["coins"] = 1000;
  return record;
}

// The new bytes, then the tail of the old ones.
inline std::string torn_record() {
  Document bought = rich_progress();
  bought["coins"] = 970;
  bought["consumables"]["extra_life"] = 1;
  const std::string old_text = serialise_json(rich_progress());
  std::string torn = serialise_json(bought);
  return torn + old_text.substr(torn.size());
}

}  // namespace zelvane::testing
