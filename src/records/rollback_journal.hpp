#pragma once
// The rollback journal of a record rewritten in place. A record that cannot
// be replaced by a new file (bind-mounted on its own, another user's in a
// shared folder, a folder that refuses the temporary file) is overwritten
// where it lies; before that, its old bytes are saved whole and synced in a
// journal beside it. Should the rewrite be cut short, the next start finds
// the journal and puts the old record back, as SQLite does with its own.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_calls.hpp"

namespace zelvane {

// ".<record's name>.journal" in the record's folder.
std::filesystem::path journal_path(const std::filesystem::path& record);

// The journal's form: a header with a mark, the record's length and a
// checksum of its bytes (each a little-endian 64-bit number), then the
// record's bytes.
std::string journal_text(std::string_view record);

// The record that a journal holds, or nothing when the journal is not
// complete: cut short, too long, or with a checksum that does not match.
std::optional<std::string> journal_record(std::string_view journal);

// Writes the journal of the record's old bytes, whole and synced, and syncs
// the folder so that the journal's name survives a power cut too. On
// failure, that folder sync's included, the journal is removed where it can
// be and the record must not be touched.
file_calls::Error write_journal(const std::filesystem::path& record, std::string_view old_bytes);

// Removes the journal once the record holds its new bytes: from then on the
// rewrite counts as done.
file_calls::Error remove_journal(const std::filesystem::path& record);

// What was found beside a record when a journal was looked for.
struct RollBack {
  file_calls::Error error = 0;         // a journal stands that could not be settled
  std::optional<std::string> record;  // the old record a complete journal held
};

// Settles a journal left by a rewrite that was cut short: a complete one is
// written back over the record and then removed, an incomplete one (the
// rewrite never began) is just removed. No journal: nothing to do.
RollBack roll_back_cut_rewrite(const std::filesystem::path& record);

}  // namespace zelvane
