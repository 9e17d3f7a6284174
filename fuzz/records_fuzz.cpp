// Arbitrary bytes as settings.json and as progress.json: loaded over the
// defaults, checked, migrated, used by every inventory operation, saved into
// a scratch folder and read back. A crash, a sanitizer report or a broken
// invariant (abort) is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/text_table.hpp"
#include "records/json_store.hpp"
#include "records/progress.hpp"
#include "records/settings.hpp"
#include "testkit/test_files.hpp"
#include "testkit/headless.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelvane;

void require(bool condition) {
  if (!condition) std::abort();
}

// What the rest of the game relies on after the load checks.
void check_settings(const Document& settings) {
  require(settings.is_object());
  require(std::find(LANGUAGES.begin(), LANGUAGES.end(), settings["language"].get<std::string>()) != LANGUAGES.end());
  require(std::find(DIFFICULTIES.begin(), DIFFICULTIES.end(), settings["difficulty"].get<std::string>()) !=
          DIFFICULTIES.end());
  require(music_track_index(settings) < MUSIC_CHOICES.size());
  const std::string theme = settings["audio_theme"].get<std::string>();
  require(theme == "default" || theme == "alternate");
  const double rate = settings["speech_rate"].get<double>();
  require(rate >= 0.5 && rate <= 2.0);
  require(settings["hard_world"].is_boolean());
  number_or(settings["master_volume"], 0.8);
  truthy(settings["speech"]);
}

void use_progress(Document& progress) {
  for (const auto& item : CONSUMABLE_ITEMS) require(!progress_owns(progress, item));
  for (const auto& item : SHOP_ITEMS) {
    const long long before = progress_charges(progress, item.id);
    const bool used = consume_charge(progress, item.id);
    require(used == (before > 0));
    if (used) require(progress_charges(progress, item.id) <= before);
  }
  const long long runs = count_value(progress["total_runs"]);
  require(settle_run(progress, 137) >= 13);
  require(count_value(progress["total_runs"]) >= runs);
}

// A saved record reads back as itself, key order included.
void save_and_reload(const fs::path& path, const Document& record, const Document& defaults) {
  require(save_json(path, record));
  require(load_json(path, defaults) == record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // In memory where the system offers it, so that the saves' fsync calls
  // cost nothing; removed when the fuzzer ends.
  static const testing::TempDir folder("zelvane-records-fuzz", testing::memory_folder());
  const fs::path settings_path = folder.path() / "settings.json";
  const fs::path progress_path = folder.path() / "progress.json";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  testing::write_bytes(settings_path, bytes);
  testing::write_bytes(progress_path, bytes);

  Document settings = load_settings_file(settings_path);
  check_settings(settings);
  save_and_reload(settings_path, settings, DEFAULT_SETTINGS);

  Document progress = load_progress_file(progress_path);
  use_progress(progress);
  save_and_reload(progress_path, progress, DEFAULT_PROGRESS);
  return 0;
}
