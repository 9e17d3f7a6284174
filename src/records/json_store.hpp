#pragma once
// The small store under both player records: read a JSON document over its
// defaults, merge key by key, and write it back whole.
#include <filesystem>

#include <nlohmann/json.hpp>

namespace zelvane {

// A record: a JSON object whose keys keep their order.
using Document = nlohmann::ordered_json;

// Reads the document at path and merges it over the defaults. A missing,
// unreadable, empty, cut-off, non-UTF-8, byte-order-marked, absurdly deep or
// non-object file yields a copy of the defaults, silently.
Document load_json(const std::filesystem::path& path, const Document& defaults);

// The defaults with the data laid over them: objects merged key by key at
// every depth, other values replaced in place, new keys appended in data's
// order.
Document deep_merge(const Document& defaults, const Document& data);

// The file form of a record: two-space indent, UTF-8, no trailing newline.
std::string serialise_json(const Document& data);

// Writes the document so that the file on disk is always either the old
// record or the new one. Returns false (after one line on standard error) when
// the write failed; the old file is then left as it was.
bool save_json(const std::filesystem::path& path, const Document& data);

}  // namespace zelvane
