#pragma once
// The small store under both player records: read a JSON document over its
// defaults, merge key by key, and write it back whole.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zelvane {

// A record: a JSON object whose keys keep their order.
using Document = nlohmann::ordered_json;

// The deepest nesting of objects and arrays that a record file may have (the
// top-level object counts as 1). Copying, comparing and writing a document
// recurse once per level, so a deeper file is refused as unparsable before it
// can exhaust the stack.
inline constexpr std::size_t MAX_NESTING = 256;

// Reads the document at path and merges it over the defaults. A missing,
// unreadable, empty, cut-off, non-UTF-8, byte-order-marked, too deeply
// nested or non-object file yields a copy of the defaults, silently. A
// rewrite in place that was cut short (see save_json) is undone first: the
// old record is put back from its journal and read from there.
Document load_json(const std::filesystem::path& path, const Document& defaults);

// The second step of reading a record, after its path was seen to be a
// regular file: opens it without blocking and reads it only when what was
// opened is still a regular file, since the path may have been replaced in
// between (a FIFO there would otherwise hold the start for good). Nothing
// for anything else. load_json takes both steps; tests take this one alone
// to stand in a replacement made between them.
std::optional<std::string> read_record_after_look(const std::filesystem::path& path);

// The defaults with the data laid over them: objects merged key by key at
// every depth, other values replaced in place, new keys appended in data's
// order.
Document deep_merge(const Document& defaults, const Document& data);

// The file form of a record: two-space indent, "key": value, UTF-8 as
// itself, reals in their shortest round-trip digits with a point or an
// exponent (1.0, 0.000649, 1e+23), no line break after the closing brace.
// Throws nlohmann::json::type_error for a text that is not valid UTF-8.
std::string serialise_json(const Document& data);

// A real as the records write it: the shortest digits that read back to the
// same double, plain between 1e-4 and 1e16, an exponent of at least two
// digits outside ("1.0", "-0.0", "0.45", "1e+23", "5e-324").
std::string real_text(double value);

// Writes the document so that the file on disk is always either the old
// record or the new one, whatever call fails and wherever the process is
// killed: a temporary file in the same folder, synced, then renamed over the
// record, and the folder synced. A symbolic link is followed and the file it
// points to replaced; the record's permissions are kept. A record that
// cannot be replaced (bind-mounted on its own, another user's in a shared
// folder, a folder that takes no temporary file) is rewritten in place under
// a rollback journal (rollback_journal.hpp); where no journal can be written
// either, the record is not touched. Returns false after one line "Could
// not save <path>: <reason>" on standard error when the save did not
// happen; the old record then stands, at the latest after the next start. A
// folder that cannot be synced after the rename, or after the journal's
// removal, is reported once and does not fail the save (the record is old or
// new after a power cut either way); one that cannot be synced after the
// journal is written fails it, since the journal's name could be lost.
bool save_json(const std::filesystem::path& path, const Document& data);

// Removes what saves cut short by a crash or a kill left in the record's
// folder: the temporary files of every write there, and those that earlier
// versions named ".<name>.<pid>.<n>.tmp". Called once at start-up.
void remove_leftover_temps(const std::filesystem::path& path);

}  // namespace zelvane
