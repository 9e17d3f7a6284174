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
// rewrite in place that was cut short is undone first (record_file.hpp).
Document load_json(const std::filesystem::path& path, const Document& defaults);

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
