#include "app/vantrel.hpp"
#include "records/progress.hpp"
#include "records/record_file.hpp"
#include "records/settings.hpp"
#include "support/path_text.hpp"

namespace zelvane {

Document Vantrel::load_settings() const {
  remove_leftover_temps(records_ / "settings.json");
  return load_settings_file(records_ / "settings.json");
}

// A folder the game cannot write keeps nothing, and nothing is moved aside
// in it: start-up said so once.
Document Vantrel::start_settings() {
  if (!keeps_records_) return load_settings();
  const auto path = records_ / "settings.json";
  remove_leftover_temps(path);
  RecordLoad load = load_settings_record(path, calendar_());
  settings_left_alone_ = load.unreadable && !load.kept;
  queue_record_notices("settings", path, load);
  return std::move(load.record);
}

Document Vantrel::start_progress() {
  if (!keeps_records_) return load_progress();
  const auto path = records_ / "progress.json";
  remove_leftover_temps(path);
  RecordLoad load = load_progress_record(path, calendar_());
  progress_left_alone_ = load.unreadable && !load.kept;
  queue_record_notices("progress", path, load);
  return std::move(load.record);
}

// What was lost, where the file went, and what the game starts from.
void Vantrel::queue_record_notices(const std::string& record, const std::filesystem::path& path,
                                   const RecordLoad& load) {
  if (!load.unreadable) return;
  if (load.kept) {
    notices_.push_back({record + "_unreadable", {{"file", path_utf8(*load.kept)}}});
  } else {
    notices_.push_back({record + "_left_unread", {{"file", path_utf8(path)}}});
  }
  notices_.push_back({record + (load.restored ? "_restored" : "_from_defaults"), {}});
}

// A folder the game cannot write keeps nothing; start-up said so once, so
// its saves are not tried and not told again. Nor is a record that could
// not be read and stays where it was.
void Vantrel::save_settings() {
  if (!keeps_records_ || settings_left_alone_) return;
  note_save(save_json(records_ / "settings.json", settings), settings, unsaved_settings_);
}

Document Vantrel::load_progress() const {
  remove_leftover_temps(records_ / "progress.json");
  return load_progress_file(records_ / "progress.json");
}

void Vantrel::save_progress() {
  if (!keeps_records_ || progress_left_alone_) return;
  note_save(save_json(records_ / "progress.json", progress), progress, unsaved_progress_);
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
