#include "records/record_file.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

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

RecordRead unreadable() { return {RecordFound::unreadable, {}}; }

// The size is asked of the open file before a byte is read, so that a huge
// or sparse file costs the start nothing; a file that grew past the bound
// since is refused after the read.
RecordRead read_open_file(const file_calls::OpenFile& file) {
  std::uint64_t size = 0;
  if (file_calls::file_size(file, size) || size > MAX_RECORD_BYTES) return unreadable();
  RecordRead read{RecordFound::text, {}};
  if (file_calls::read_all(file, read.text) || read.text.size() > MAX_RECORD_BYTES) return unreadable();
  return read;
}

// The second step of a read: open without blocking, and only what is still a
// regular file once opened is read.
RecordRead read_opened(const fs::path& path) {
  file_calls::OpenFile file;
  const Error error = file_calls::open_for_reading(path, file);
  if (error == file_calls::NOT_FOUND) return {};
  if (error) return unreadable();
  return read_open_file(file);
}

// Only a regular file is a record; the look comes first so that a device
// is never even opened.
RecordRead read_plain_record(const fs::path& path) {
  file_calls::PathState state;
  if (file_calls::look_at(path, state)) return unreadable();
  if (!state.exists) return {};
  if (!state.regular) return unreadable();
  return read_opened(path);
}

std::string hidden_name(const fs::path& record, std::string_view suffix) {
  std::string name = ".";
  name += record.filename().string();
  name += suffix;
  return name;
}

// YYYYMMDD-HHMMSS of a moment, in UTC.
std::string utc_stamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto second = floor<seconds>(now);
  const auto day = floor<days>(second);
  const year_month_day date{day};
  const hh_mm_ss time{second - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// A name for the kept file that nothing stands at yet.
std::optional<fs::path> free_kept_name(const fs::path& target, std::string_view stamp) {
  constexpr int kMaxTries = 100;
  const std::string base = target.filename().string() + ".unreadable-" + std::string(stamp);
  for (int n = 1; n <= kMaxTries; ++n) {
    const fs::path kept = folder_of(target) / (n == 1 ? base : base + "-" + std::to_string(n));
    file_calls::PathState state;
    if (file_calls::look_at(kept, state)) return std::nullopt;
    if (!state.exists) return kept;
  }
  return std::nullopt;
}

// The kept files' names hold their time, so by name the oldest come first.
void drop_oldest_kept(const fs::path& target) {
  const std::string prefix = target.filename().string() + ".unreadable-";
  std::vector<fs::path> kept;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder_of(target), ec)) {
    if (entry.path().filename().string().starts_with(prefix)) kept.push_back(entry.path());
  }
  if (kept.size() <= KEPT_UNREADABLE) return;
  std::sort(kept.begin(), kept.end());
  for (std::size_t i = 0; i + KEPT_UNREADABLE < kept.size(); ++i) {
    // A folder the player left there is theirs to remove.
    [[maybe_unused]] const Error ignored = file_calls::remove(kept[i]);
  }
}

// The old record as the previous save, by a synced copy of its bytes.
void copy_as_previous(const fs::path& target, std::string_view bytes) {
  WholeFileWriter previous(folder_of(target) / hidden_name(target, ".previous"));
  previous.take_owner_and_mode_of(target);  // it holds the record's bytes
  previous.write(bytes);
  previous.sync();
  [[maybe_unused]] const Error ignored = previous.settle();
}

// The record about to be replaced by a rename, kept as the previous save: a
// second name on its file, which the rename leaves whole; where the file
// system has no links, a copy. Another user's record is copied too: a link
// to it in a shared sticky folder could be neither renamed nor removed. A
// record too large or unreadable to copy is not kept.
void keep_previous(const fs::path& target, const file_calls::PathState& state) {
  const fs::path previous = folder_of(target) / hidden_name(target, ".previous");
  const fs::path link = temporary_path_beside(target);
  if (state.own && !file_calls::hard_link(target, link)) {
    if (file_calls::replace(link, previous)) {
      // One that cannot be removed either is swept as a temporary later.
      [[maybe_unused]] const Error ignored = file_calls::remove(link);
    }
    return;
  }
  const RecordRead old = read_opened(target);
  if (old.found == RecordFound::text) copy_as_previous(target, old.text);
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
  // The file itself is rewritten, so the previous save is a copy.
  copy_as_previous(target, old_bytes);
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
  if (state.exists) keep_previous(target, state);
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

RecordRead read_record(const fs::path& path) {
  if (std::optional<std::string> back = roll_back_cut_rewrite(resolve_links(path)).record) {
    return {RecordFound::text, std::move(*back)};
  }
  return read_plain_record(path);
}

std::optional<std::string> load_record_text(const fs::path& path) {
  RecordRead read = read_record(path);
  if (read.found != RecordFound::text) return std::nullopt;
  return std::move(read.text);
}

std::optional<std::string> read_record_after_look(const fs::path& path) {
  RecordRead read = read_opened(path);
  if (read.found != RecordFound::text) return std::nullopt;
  return std::move(read.text);
}

RecordRead read_previous(const fs::path& record) { return read_plain_record(previous_path(record)); }

fs::path previous_path(const fs::path& record) {
  const fs::path target = resolve_links(record);
  return folder_of(target) / hidden_name(target, ".previous");
}

// The record's own name is moved, a symbolic link as a link: what it points
// to may be anything anywhere (a device, another program's file) and stays
// as it is, and the next save makes a new record file in the link's place.
std::optional<fs::path> keep_unreadable_aside(const fs::path& record, std::chrono::system_clock::time_point now) {
  const std::optional<fs::path> kept = free_kept_name(record, utc_stamp(now));
  if (!kept || file_calls::replace(record, *kept)) return std::nullopt;
  // Only reported: should a power cut take the rename back, the next start
  // finds the same unreadable record and keeps it aside again.
  sync_folder_or_report(folder_of(record));
  drop_oldest_kept(record);
  return kept;
}

Error save_record_text(const fs::path& path, std::string_view text) { return write_record(resolve_links(path), text); }

void remove_leftover_temps(const fs::path& path) {
  const fs::path target = resolve_links(path);
  remove_leftovers(folder_of(target), earlier_temporary_of(target));
}

}  // namespace zelvane
