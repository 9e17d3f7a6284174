#include "records/record_file.hpp"

#include "records/rollback_journal.hpp"
#include "support/whole_file.hpp"

namespace zelvane {
namespace {

namespace fs = std::filesystem;
using file_calls::Error;

// The file a record path finally names: symbolic links followed, each
// relative link taken from the folder it lies in. A link to nowhere yields
// the missing file it points to, which the write then creates.
fs::path resolve_links(fs::path path) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit on a chain of links
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

std::optional<std::string> read_open_file(const file_calls::OpenFile& file) {
  std::string bytes;
  if (file_calls::read_all(file, bytes)) return std::nullopt;
  return bytes;
}

// Only a regular file is a record; the look comes first so that a device
// is never even opened.
std::optional<std::string> read_whole_record(const fs::path& path) {
  file_calls::PathState state;
  if (file_calls::look_at(path, state) || !state.regular) return std::nullopt;
  return read_record_after_look(path);
}

// The fallback for a record that cannot be replaced by a new file: it is
// rewritten where it lies, under the cover of a rollback journal. Without a
// journal the record is not touched. A rewrite that fails is undone at once
// where the disk still allows it, and otherwise by the next start; until
// the journal is gone the save has not happened.
Error write_in_place(const fs::path& target, std::string_view text) {
  file_calls::OpenFile file;
  if (const Error error = file_calls::open_existing(target, file)) return error;
  std::string old_bytes;
  if (const Error error = file_calls::read_all(file, old_bytes)) return error;
  if (const Error error = write_journal(target, old_bytes)) return error;
  Error error = overwrite(file, text);
  if (!error) error = remove_journal(target);
  if (error && !overwrite(file, old_bytes)) {
    // The old record is back whole; a journal that stays holds the same.
    [[maybe_unused]] const Error ignored = remove_journal(target);
  }
  // Every byte that matters is synced by now; a failed close loses nothing.
  [[maybe_unused]] const Error close_error = file_calls::close(file);
  return error;
}

// The new record in a temporary file beside the old one: the record's
// owner and mode, the text, synced and closed.
void fill_temporary(WholeFileWriter& temporary, bool replaces_record, std::string_view text) {
  if (replaces_record) temporary.take_owner_and_mode_of(temporary.target());
  temporary.write(text);
  temporary.sync();
  temporary.close();
}

Error write_record(const fs::path& target, std::string_view text) {
  file_calls::PathState state;
  if (const Error error = file_calls::look_at(target, state)) return error;
  // Only a regular file (or nothing yet) may take a record: a device, FIFO,
  // socket or folder standing there is never written over.
  if (state.exists && !state.regular) return file_calls::NOT_REGULAR_FILE;
  // A record the player made read-only stays as it is, as it would with a
  // write in place; the rename alone would replace it.
  if (state.exists && !state.writable) return file_calls::ACCESS_DENIED;
  // A rewrite cut short earlier is undone before anything else is written,
  // or its journal would later be taken for this save's.
  if (const Error error = roll_back_cut_rewrite(target).error) return error;
  WholeFileWriter temporary(target);
  if (temporary.error()) return state.exists ? write_in_place(target, text) : temporary.error();
  fill_temporary(temporary, state.exists, text);
  if (const Error error = temporary.error()) {
    temporary.discard();
    return error;
  }
  if (const Error error = temporary.settle()) {
    // A record bind-mounted on its own (EBUSY), or one of another user's in
    // a shared sticky folder (EPERM), cannot be replaced but can be
    // rewritten.
    return state.exists ? write_in_place(target, text) : error;
  }
  // Only reported, and the save counts: the temporary's bytes were synced
  // before the rename, so a power cut leaves the old record or the new one
  // whole and can at worst take the save back. Some file systems refuse to
  // sync a folder at all, and failing every save there would lose more.
  sync_folder_or_report(folder_of(target));
  return 0;
}

// ".<name>.<pid>.<n>.tmp", as earlier versions named a record's temporary.
LeftoverName earlier_temporary_of(const fs::path& record) {
  std::string prefix = ".";
  prefix += record.filename().string();
  prefix += ".";
  return [prefix](std::string_view name) {
    return name.size() > prefix.size() + 4 && name.starts_with(prefix) && name.ends_with(".tmp");
  };
}

}  // namespace

std::optional<std::string> load_record_text(const fs::path& path) {
  std::optional<std::string> text = roll_back_cut_rewrite(resolve_links(path)).record;
  if (!text) text = read_whole_record(path);
  return text;
}

std::optional<std::string> read_record_after_look(const fs::path& path) {
  file_calls::OpenFile file;
  if (file_calls::open_for_reading(path, file)) return std::nullopt;
  return read_open_file(file);
}

Error save_record_text(const fs::path& path, std::string_view text) { return write_record(resolve_links(path), text); }

void remove_leftover_temps(const fs::path& path) {
  const fs::path target = resolve_links(path);
  remove_leftovers(folder_of(target), earlier_temporary_of(target));
}

}  // namespace zelvane
