#pragma once
// A record's file on disk: its text read back, and saved so that the file is
// always the old record or the new one, whatever call fails, wherever the
// process is killed and whenever the power goes. What the text means is the
// store's (json_store.hpp); the journal of a rewrite in place is
// rollback_journal.hpp's.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_calls.hpp"

namespace zelvane {

// The record's text. A rewrite in place that was cut short is undone first:
// the old record is put back from its journal, and read from there even
// where putting it back failed. Nothing for a missing, unreadable or
// non-regular file (a FIFO would hold the start for good, a device could be
// anything).
std::optional<std::string> load_record_text(const std::filesystem::path& path);

// The second step of reading a record, after its path was seen to be a
// regular file: opens it without blocking and reads it only when what was
// opened is still a regular file, since the path may have been replaced in
// between. load_record_text takes both steps; tests take this one alone to
// stand in a replacement made between them.
std::optional<std::string> read_record_after_look(const std::filesystem::path& path);

// Saves the text as the record: a temporary file in the same folder, synced,
// then renamed over the record, and the folder synced. A symbolic link is
// followed and the file it points to replaced; the record's permissions are
// kept. A record that cannot be replaced (bind-mounted on its own, another
// user's in a shared folder, a folder that takes no temporary file) is
// rewritten in place, but only once its old bytes stand in a journal whose
// name is synced; where that cannot be, the record is not touched. Returns 0
// or the failure; on failure the old record stands, at the latest after the
// next start.
file_calls::Error save_record_text(const std::filesystem::path& path, std::string_view text);

// Removes what saves cut short by a crash or a kill left in the record's
// folder: the temporary files of every write there, and those that earlier
// versions named ".<name>.<pid>.<n>.tmp". Called once at start-up.
void remove_leftover_temps(const std::filesystem::path& path);

}  // namespace zelvane
