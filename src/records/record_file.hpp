#pragma once
// A record's file on disk: its text read back, and saved so that the file is
// always the old record or the new one, whatever call fails, wherever the
// process is killed and whenever the power goes. What the text means is the
// store's (json_store.hpp); the journal of a rewrite in place is
// rollback_journal.hpp's.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_calls.hpp"

namespace zelvane {

// The largest record file that is read: a real record is a few hundred
// bytes, and a larger file (a disk's garbage, a file of zeros) would hold
// the start and the memory for nothing.
inline constexpr std::uint64_t MAX_RECORD_BYTES = std::uint64_t{1} << 20;

// What stands at a record's path, as a start reads it.
enum class RecordFound {
  missing,     // nothing: the player's first start, or a record removed
  text,        // a regular file of at most MAX_RECORD_BYTES, read whole
  unreadable,  // anything else: a FIFO, a device, a folder, a larger file,
               // one that cannot be opened or read
};

struct RecordRead {
  RecordFound found = RecordFound::missing;
  std::string text;  // the record's bytes when found is text
};

// Reads the record as load_record_text does, telling a missing record from
// one that is there but cannot be read. Neither a FIFO nor a file larger than
// MAX_RECORD_BYTES is read at all.
RecordRead read_record(const std::filesystem::path& path);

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

// The whole record that the last save replaced (previous_path), read as a
// record is but never rolled back from a journal. Read before an unreadable
// record is moved aside, since a link moved no longer leads to it.
RecordRead read_previous(const std::filesystem::path& record);

// ".<record's name>.previous" beside the file the record path finally names:
// the whole record as it stood before the last save replaced it.
std::filesystem::path previous_path(const std::filesystem::path& record);

// How many files of a record that could not be read are kept aside; the
// oldest goes when a new one comes.
inline constexpr std::size_t KEPT_UNREADABLE = 3;

// Moves a record that could not be read out of the way of every save, under
// "<name>.unreadable-YYYYMMDD-HHMMSS" (at now, in UTC; "-2", "-3"... where
// that name is taken) in its folder, renamed whole whatever it is (a FIFO or a
// huge file too, neither of which is read; a symbolic link as the link). Keeps the KEPT_UNREADABLE newest
// such files of the record. Returns where it lies now, or nothing when it
// could not be moved (and so must not be written over).
std::optional<std::filesystem::path> keep_unreadable_aside(const std::filesystem::path& record,
                                                           std::chrono::system_clock::time_point now);

// Saves the text as the record: a temporary file in the same folder, synced,
// then renamed over the record, and the folder synced. A symbolic link is
// followed and the file it points to replaced; the record's permissions are
// kept. A record that cannot be replaced (bind-mounted on its own, another
// user's in a shared folder, a folder that takes no temporary file) is
// rewritten in place, but only once its old bytes stand in a journal whose
// name is synced; where that cannot be, the record is not touched. Returns 0
// or the failure; on failure the old record stands, at the latest after the
// next start. Before the old record is replaced, it is kept whole as
// previous_path: a second name on its file where the file system has links,
// else a synced copy; a record rewritten in place is copied there from the
// bytes its journal holds. Failing to keep it does not fail the save.
file_calls::Error save_record_text(const std::filesystem::path& path, std::string_view text);

// Removes what saves cut short by a crash or a kill left in the record's
// folder: the temporary files of every write there, and those that earlier
// versions named ".<name>.<pid>.<n>.tmp". Called once at start-up.
void remove_leftover_temps(const std::filesystem::path& path);

}  // namespace zelvane
