#pragma once
// The small store under both player records: read a JSON document over its
// defaults, merge key by key, and write it back whole.
#include <chrono>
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
// rewrite in place that was cut short is undone first (record_file.hpp).
Document load_json(const std::filesystem::path& path, const Document& defaults);

// A record as a start found it.
struct RecordLoad {
  Document record;  // merged over the defaults
  // The file was there but was no record (unreadable, too large, not a
  // regular file, not UTF-8, not JSON, not an object). A missing file is not.
  bool unreadable = false;
  // Where an unreadable file was moved aside; nothing when it could not be
  // moved, and then the file must not be saved over.
  std::optional<std::filesystem::path> kept;
  // The record was loaded from the previous save (record_file.hpp) in
  // place of an unreadable one.
  bool restored = false;
};

// The record at path as a start takes it: load_json's reading, but a file
// that is there and no record is never lost. It is moved aside (at now, see
// keep_unreadable_aside) before any save could replace it, and the previous
// save, where it is a whole record, is loaded in its place and written back
// as the record; otherwise the defaults. A missing file yields the
// defaults, and nothing is written.
RecordLoad load_record(const std::filesystem::path& path, const Document& defaults,
                       std::chrono::system_clock::time_point now);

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

// Writes the document as the record at path, whole or not at all
// (record_file.hpp). Returns false after one line "Could not save <path>:
// <reason>" on standard error when the save did not happen; the old record
// then stands, at the latest after the next start. A folder that cannot be
// synced after the rename, or after the journal's removal, is reported once
// and does not fail the save (the record is old or new after a power cut
// either way); one that cannot be synced after the journal is written fails
// it, since the journal's name could be lost.
bool save_json(const std::filesystem::path& path, const Document& data);

}  // namespace zelvane
