#include "app/vantrel.hpp"
#include "records/progress.hpp"
#include "records/record_file.hpp"
#include "records/settings.hpp"

namespace zelvane {

Document Vantrel::load_settings() const {
  remove_leftover_temps(records_ / "settings.json");
  return load_settings_file(records_ / "settings.json");
}

// A folder the game cannot write keeps nothing; start-up said so once, so
// its saves are not tried and not told again.
void Vantrel::save_settings() {
  if (keeps_records_) note_save(save_json(records_ / "settings.json", settings), settings, unsaved_settings_);
}

Document Vantrel::load_progress() const {
  remove_leftover_temps(records_ / "progress.json");
  return load_progress_file(records_ / "progress.json");
}

void Vantrel::save_progress() {
  if (keeps_records_) note_save(save_json(records_ / "progress.json", progress), progress, unsaved_progress_);
}

// Saving the same record again (leaving the settings screen saves once
// more) brings the player no news: only a change not yet told is told.
void Vantrel::note_save(bool saved, const Document& record, Document& last_unsaved) {
  if (saved) {
    last_unsaved = nullptr;
  } else if (record != last_unsaved) {
    last_unsaved = record;
    unsaved_change_ = true;
  }
}

bool Vantrel::owned(std::string_view item) const { return progress_owns(progress, item); }

long long Vantrel::charges(std::string_view item) const { return progress_charges(progress, item); }

bool Vantrel::consume(std::string_view item) {
  if (!consume_charge(progress, item)) return false;
  save_progress();
  return true;
}

std::string Vantrel::selected_music_key() const { return MUSIC_CHOICES[music_track_index(settings)].first; }

std::string Vantrel::selected_music_name() const { return MUSIC_CHOICES[music_track_index(settings)].second; }

long long Vantrel::save_run(long long score) {
  const long long coins = settle_run(progress, score);
  save_progress();
  return coins;
}

}  // namespace zelvane
