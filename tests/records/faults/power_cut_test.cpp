// What a power cut may leave of a save. Each save is run once with its file
// calls traced (file_call_faults.hpp); the trace is then replayed on a model
// of the records folder that tells what is on the disk from what is only in
// the page cache, and every state the disk may hold after a cut at any point
// is built in a fresh folder and started as the game starts. Each start must
// find the old record or the new one, byte for byte, with nothing left over.
//
// What the model lets a cut lose, after the manner of crash-consistency
// checkers such as ALICE and CrashMonkey:
// - a file's bytes written since its last fsync: they may persist in order
//   up to any write, the write at the cut half, or an append whose new
//   length persisted while its bytes read back as zeros;
// - the names made, renamed or removed in the folder since its last fsync:
//   they may persist in order up to any of them, or any subset of them.
// A failed fsync makes nothing durable.
//
// Beside that disk, which keeps the order of a file's writes, two that do
// not, as cheap USB sticks, virtual machines with a write-back cache and many
// consumer SSDs behave after a power cut:
// - one that keeps any subset of a file's writes since its last fsync, each
//   whole, half written or, where it appends, as zeros; an fsync still holds;
// - one that also acknowledges every fsync without keeping it: any subset of
//   everything written and named since the save began persists.
// On those a save may leave the record torn. The start must then load a
// whole version all the same: the new, the old, or the one before it, kept
// as the previous save.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "file_call_faults.hpp"
#include "record_changes.hpp"
#include "records/json_store.hpp"
#include "records/record_file.hpp"
#include "records/progress.hpp"
#include "records/rollback_journal.hpp"
#include "records/settings.hpp"
#include "../records_fixture.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;
using faults::Fault;
using faults::TracedCall;

// A folder's files by name, as the disk (or a cut) may leave them.
using FolderState = std::map<std::string, std::string>;

enum class Disk { in_order, reordering, lying_about_flushes };

const char* disk_name(Disk disk) {
  switch (disk) {
    case Disk::in_order:
      return "";
    case Disk::reordering:
      return ", on a disk that reorders writes";
    case Disk::lying_about_flushes:
      return ", on a disk that reorders writes and ignores flushes";
  }
  return "";
}

// One change of the file at an inode since it was last synced.
struct ContentChange {
  bool truncates = false;
  std::uint64_t offset = 0;  // a write's
  std::string bytes;         // a write's
  std::uint64_t length = 0;  // a truncation's
};

void apply_change(std::string& content, const ContentChange& change) {
  if (change.truncates) {
    content.resize(change.length, '\0');
    return;
  }
  const std::size_t end = change.offset + change.bytes.size();
  if (content.size() < end) content.resize(end, '\0');
  content.replace(change.offset, change.bytes.size(), change.bytes);
}

// A change of the folder's names since it was last synced.
struct NameChange {
  std::string removed;  // a rename's source or an unlinked name ("" for none)
  std::string added;    // a created name or a rename's target ("" for none)
  int inode = -1;       // what the added name names
};

struct Inode {
  std::string durable;                // what the disk holds
  std::string cached;                 // what the page cache holds
  std::vector<ContentChange> since;  // the changes from durable to cached
};

// The records folder replayed call by call.
class FolderModel {
 public:
  FolderModel(fs::path folder, const FolderState& files, Disk disk) : folder_(std::move(folder)), disk_(disk) {
    for (const auto& [name, bytes] : files) {
      names_[name] = durable_names_[name] = static_cast<int>(inodes_.size());
      inodes_.push_back({bytes, bytes, {}});
    }
  }

  void replay(const TracedCall& call) {
    if (call.result < 0) return;  // a failed call changed nothing
    if (call.name == "open") {
      opened(call);
    } else if (call.name == "pwrite") {
      change_content(call.fd, {false, call.offset, call.bytes, 0});
    } else if (call.name == "ftruncate") {
      change_content(call.fd, {true, 0, {}, call.length});
    } else if (call.name == "fsync") {
      synced(call.fd);
    } else if (call.name == "rename") {
      renamed(call);
    } else if (call.name == "link") {
      linked(call);
    } else if (call.name == "unlink") {
      if (const auto name = name_in_folder(call.path)) change_names({*name, "", -1});
    } else if (call.name == "close") {
      files_.erase(call.fd);
    }
  }

  // Every state the disk may hold if the power went now.
  std::vector<FolderState> cut_states() const {
    std::vector<FolderState> states;
    for (const auto& names : name_outcomes()) {
      std::vector<FolderState> partial{{}};
      for (const auto& [name, inode] : names) {
        std::vector<FolderState> grown;
        for (const std::string& content : content_outcomes(inodes_[inode], disk_)) {
          for (FolderState state : partial) {
            state[name] = content;
            grown.push_back(std::move(state));
          }
        }
        partial = std::move(grown);
      }
      states.insert(states.end(), partial.begin(), partial.end());
    }
    return states;
  }

 private:
  static constexpr int kFolder = -2;  // a descriptor of the folder itself

  std::optional<std::string> name_in_folder(const fs::path& path) const {
    if (path.parent_path().lexically_normal() != folder_.lexically_normal()) return std::nullopt;
    return path.filename().string();
  }

  void opened(const TracedCall& call) {
    const int fd = static_cast<int>(call.result);
    if (fs::path(call.path).lexically_normal() == folder_.lexically_normal()) {
      files_[fd] = kFolder;
      return;
    }
    const auto name = name_in_folder(call.path);
    if (!name) return;
    if (const auto found = names_.find(*name); found != names_.end()) {
      files_[fd] = found->second;
      return;
    }
    if ((call.flags & O_CREAT) == 0) return;
    files_[fd] = static_cast<int>(inodes_.size());
    inodes_.push_back({});
    change_names({"", *name, files_[fd]});
  }

  void renamed(const TracedCall& call) {
    const auto from = name_in_folder(call.path);
    const auto to = name_in_folder(call.to);
    if (!from || !to) return;
    change_names({*from, *to, names_.at(*from)});
  }

  void linked(const TracedCall& call) {
    const auto existing = name_in_folder(call.path);
    const auto name = name_in_folder(call.to);
    if (!existing || !name) return;
    change_names({"", *name, names_.at(*existing)});
  }

  void change_content(int fd, ContentChange change) {
    const auto file = files_.find(fd);
    if (file == files_.end() || file->second == kFolder) return;
    Inode& inode = inodes_[file->second];
    apply_change(inode.cached, change);
    inode.since.push_back(std::move(change));
  }

  void synced(int fd) {
    if (disk_ == Disk::lying_about_flushes) return;
    const auto file = files_.find(fd);
    if (file == files_.end()) return;
    if (file->second == kFolder) {
      durable_names_ = names_;
      pending_names_.clear();
      return;
    }
    Inode& inode = inodes_[file->second];
    inode.durable = inode.cached;
    inode.since.clear();
  }

  static void rename_in(std::map<std::string, int>& names, const NameChange& change) {
    if (!change.removed.empty()) names.erase(change.removed);
    if (!change.added.empty()) names[change.added] = change.inode;
  }

  void change_names(NameChange change) {
    rename_in(names_, change);
    pending_names_.push_back(std::move(change));
  }

  // The folder's names after the durable ones and any subset of the pending
  // changes, applied in their order (which takes in every prefix).
  std::vector<std::map<std::string, int>> name_outcomes() const {
    std::vector<std::map<std::string, int>> outcomes;
    const std::size_t count = pending_names_.size();
    for (std::uint64_t subset = 0; subset < (std::uint64_t{1} << count); ++subset) {
      std::map<std::string, int> names = durable_names_;
      for (std::size_t i = 0; i < count; ++i) {
        if ((subset >> i) & 1u) rename_in(names, pending_names_[i]);
      }
      outcomes.push_back(std::move(names));
    }
    return outcomes;
  }

  // A file's possible bytes on a disk that keeps the order of its writes:
  // its changes since the last sync persisted in order up to any of them;
  // the next one half written, or, where it appends, with its new length but
  // zeros for bytes.
  static std::vector<std::string> content_outcomes(const Inode& inode, Disk disk) {
    if (disk != Disk::in_order) return content_subsets(inode);
    std::vector<std::string> outcomes;
    std::string content = inode.durable;
    for (const ContentChange& change : inode.since) {
      outcomes.push_back(content);
      if (!change.truncates) {
        ContentChange half = change;
        half.bytes.resize(change.bytes.size() / 2);
        outcomes.push_back(content);
        apply_change(outcomes.back(), half);
        if (change.offset + change.bytes.size() > content.size()) {
          std::string zeros = content;
          zeros.resize(change.offset + change.bytes.size(), '\0');
          outcomes.push_back(std::move(zeros));
        }
      }
      apply_change(content, change);
    }
    outcomes.push_back(content);
    return outcomes;
  }

  // A file's possible bytes on a disk that does not keep their order: any
  // subset of its changes since the last sync, each applied whole, half or,
  // where it appends, as zeros of its length.
  static std::vector<std::string> content_subsets(const Inode& inode) {
    std::set<std::string> outcomes{inode.durable};
    for (const ContentChange& change : inode.since) {
      std::set<std::string> grown;
      for (const std::string& content : outcomes) {
        grown.insert(content);
        std::string whole = content;
        apply_change(whole, change);
        grown.insert(std::move(whole));
        if (change.truncates) continue;
        ContentChange half = change;
        half.bytes.resize(change.bytes.size() / 2);
        std::string torn = content;
        apply_change(torn, half);
        grown.insert(std::move(torn));
        if (change.offset + change.bytes.size() > content.size()) {
          std::string zeros = content;
          zeros.resize(change.offset + change.bytes.size(), '\0');
          grown.insert(std::move(zeros));
        }
      }
      outcomes = std::move(grown);
    }
    return {outcomes.begin(), outcomes.end()};
  }

  fs::path folder_;
  Disk disk_;
  std::vector<Inode> inodes_;
  std::map<std::string, int> names_;          // in the page cache
  std::map<std::string, int> durable_names_;  // on the disk
  std::vector<NameChange> pending_names_;
  std::map<int, int> files_;  // open descriptors: inode or kFolder
};

FolderState files_in(const fs::path& folder) {
  FolderState files;
  for (const std::string& name : folder_entries(folder)) files[name] = read_bytes(folder / name).value_or("");
  return files;
}

void lay_out(const fs::path& folder, const FolderState& files) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, bytes] : files) write_bytes(folder / name, bytes);
}

// One kind of save: the record, the folder before it and what it does.
struct SaveKind {
  std::string name;
  std::string file;
  Document defaults;
  FolderState before;
  std::string old_text;  // the record before the save
  std::string new_text;  // and after it; the same where only the old may stand
  bool in_place = false;  // the record refuses to be replaced, as a bind mount does
  bool is_start = false;  // the traced work is a start, not a save
  Disk disk = Disk::in_order;
  std::string older_text;  // the previous save before this one, "" for none
};

// What one traced run of a kind left.
struct Trace {
  std::vector<TracedCall> calls;
  bool saved = false;
};

Trace run_traced(const SaveKind& kind, const fs::path& folder, std::size_t failing_at) {
  lay_out(folder, kind.before);
  const fs::path record = folder / kind.file;
  faults::refuse_renames_onto(kind.in_place ? record.string() : "");
  faults::arm(failing_at, failing_at == SIZE_MAX ? Fault::none : Fault::error);
  Trace trace;
  if (kind.is_start) {
    remove_leftover_temps(record);
    [[maybe_unused]] const Document loaded = load_json(record, kind.defaults);
    trace.saved = true;
  } else {
    trace.saved = save_json(record, Document::parse(kind.new_text));
  }
  faults::disarm();
  faults::refuse_renames_onto("");
  trace.calls = faults::trace();
  return trace;
}

// What checking every cut of one traced run came to.
struct CutCount {
  std::size_t generated = 0;
  std::size_t distinct = 0;
  std::size_t restored = 0;  // distinct states whose start loaded the previous save
  std::vector<std::string> failures;
};

std::string describe(const FolderState& state) {
  std::ostringstream text;
  for (const auto& [name, bytes] : state) text << "  " << name << " (" << bytes.size() << " bytes): " << bytes << "\n";
  return text.str();
}

// The versions a start may find whole: the new record, the old one, and the
// previous save kept before the old one.
std::vector<std::string> whole_versions(const SaveKind& kind) {
  std::vector<std::string> versions = {kind.new_text, kind.old_text};
  if (!kind.older_text.empty()) versions.push_back(kind.older_text);
  return versions;
}

bool is_whole_version(const SaveKind& kind, const std::optional<std::string>& bytes) {
  const auto versions = whole_versions(kind);
  return bytes && std::find(versions.begin(), versions.end(), *bytes) != versions.end();
}

// What a start may leave beside the record: its previous save, whole, and
// only on a disk that tears records, the torn one kept aside.
std::string unexpected_entries(const SaveKind& kind, const fs::path& folder) {
  const std::string previous = previous_path(folder / kind.file).filename().string();
  const std::string kept = kind.file + ".unreadable-";
  for (const std::string& name : folder_entries(folder)) {
    if (name == kind.file) continue;
    if (name == previous && is_whole_version(kind, read_bytes(folder / name))) continue;
    if (kind.disk != Disk::in_order && name.starts_with(kept)) continue;
    return "left over beside the record: " + describe(files_in(folder));
  }
  return "";
}

// Starts the game's records on one cut state as the game's start does:
// leftovers cleared, the record loaded, a torn one kept aside and the
// previous save put back in its place.
void check_start_on(const SaveKind& kind, const fs::path& folder, const FolderState& state, CutCount& count) {
  lay_out(folder, state);
  const fs::path record = folder / kind.file;
  remove_leftover_temps(record);
  const RecordLoad load = load_record(record, kind.defaults, std::chrono::system_clock::time_point{});
  if (load.restored) ++count.restored;
  const std::optional<std::string> stored = read_bytes(record);
  std::string fault;
  if (!is_whole_version(kind, stored)) {
    fault = "the record is no whole version: " + stored.value_or("(none)");
  } else if (load.record != deep_merge(kind.defaults, Document::parse(*stored))) {
    fault = "the start loaded something else than the record it left";
  } else if (load.unreadable && kind.disk == Disk::in_order) {
    fault = "the start found the record torn";
  } else {
    fault = unexpected_entries(kind, folder);
  }
  if (!fault.empty()) count.failures.push_back(fault + "\n after a cut that left\n" + describe(state));
}

// Replays the trace and checks every state a cut after each call may leave.
CutCount check_every_cut(const SaveKind& kind, const fs::path& traced_folder, const Trace& trace,
                         const fs::path& scratch) {
  FolderModel model(traced_folder, kind.before, kind.disk);
  std::set<FolderState> seen;
  CutCount count;
  auto check_cuts = [&] {
    for (const FolderState& state : model.cut_states()) {
      ++count.generated;
      if (!seen.insert(state).second) continue;
      check_start_on(kind, scratch, state, count);
    }
  };
  check_cuts();
  for (const TracedCall& call : trace.calls) {
    model.replay(call);
    check_cuts();
  }
  count.distinct = seen.size();
  return count;
}

// The calls that sync the folder itself: open of the folder, then fsync.
std::vector<std::size_t> folder_syncs(const std::vector<TracedCall>& calls, const fs::path& folder) {
  std::set<long> folder_fds;
  std::vector<std::size_t> syncs;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const TracedCall& call = calls[i];
    if (call.name == "open" && call.result >= 0 && fs::path(call.path).lexically_normal() == folder) {
      folder_fds.insert(call.result);
    } else if (call.name == "close") {
      folder_fds.erase(call.fd);
    } else if (call.name == "fsync" && folder_fds.count(call.fd) != 0) {
      syncs.push_back(i);
    }
  }
  return syncs;
}

struct Folders {
  TempDir traced{"zelvane-power-cut", memory_folder()};
  TempDir scratch{"zelvane-power-cut-start", memory_folder()};
};

// Traces the kind once as it runs and once with each sync of the folder
// failing, checks every cut of each, and says how many states were made.
void every_cut_of(const SaveKind& kind) {
  const Folders folders;
  const fs::path folder = folders.traced.path().lexically_normal();
  const Trace clean = run_traced(kind, folder, SIZE_MAX);
  ASSERT_TRUE(clean.saved) << kind.name;
  ASSERT_EQ(read_bytes(folder / kind.file), kind.new_text) << kind.name;
  std::vector<std::pair<std::string, Trace>> runs = {{"as it runs", clean}};
  for (const std::size_t at : folder_syncs(clean.calls, folder)) {
    runs.emplace_back("with the folder's sync at call " + std::to_string(at) + " failing", run_traced(kind, folder, at));
  }
  for (const auto& [how, trace] : runs) {
    const CutCount count = check_every_cut(kind, folder, trace, folders.scratch.path());
    std::cout << kind.name << disk_name(kind.disk) << ", " << how << ": " << trace.calls.size() << " calls, "
              << count.generated << " cut states, " << count.distinct << " distinct, " << count.restored
              << " loaded from the previous save, " << count.failures.size() << " lost\n";
    EXPECT_TRUE(count.failures.empty()) << kind.name << ", " << how << ": " << count.failures.size()
                                        << " cut states lose the record; the first:\n"
                                        << (count.failures.empty() ? "" : count.failures.front());
  }
}

SaveKind save_kind(std::string name, std::string file, Document defaults, const Document& before,
                   const Document& after, bool in_place) {
  SaveKind kind{std::move(name), file, std::move(defaults), {}, serialise_json(before), serialise_json(after),
                in_place, false, Disk::in_order, ""};
  kind.before[file] = kind.old_text;
  return kind;
}

std::vector<SaveKind> saves(bool in_place) {
  std::vector<SaveKind> kinds;
  for (const Change& change : changes()) {
    const std::string name = std::string(change.name) + (in_place ? " rewritten in place" : " by rename");
    const bool settings = std::string(change.file) == "settings.json";
    kinds.push_back(save_kind(name, change.file, settings ? DEFAULT_SETTINGS : DEFAULT_PROGRESS, change.before,
                              change.after, in_place));
  }
  return kinds;
}

TEST(PowerCut, EveryCutOfASaveByRenameLeavesTheOldRecordOrTheNew) {
  for (const SaveKind& kind : saves(false)) every_cut_of(kind);
}

TEST(PowerCut, EveryCutOfARewriteInPlaceLeavesTheOldRecordOrTheNew) {
  for (const SaveKind& kind : saves(true)) every_cut_of(kind);
}

// The saves of a record that an earlier save left its previous one beside:
// the one before the old record, marked by a key of its own.
std::vector<SaveKind> saves_after_an_earlier_one(bool in_place, Disk disk) {
  std::vector<SaveKind> kinds = saves(in_place);
  for (SaveKind& kind : kinds) {
    Document older = Document::parse(kind.old_text);
    older["saved_before"] = true;
    kind.older_text = serialise_json(older);
    kind.before[previous_path(kind.file).filename().string()] = kind.older_text;
    kind.disk = disk;
  }
  return kinds;
}

TEST(PowerCut, EveryCutOfASaveByRenameOnADiskThatReordersWritesLoadsAWholeVersion) {
  for (const SaveKind& kind : saves_after_an_earlier_one(false, Disk::reordering)) every_cut_of(kind);
}

TEST(PowerCut, EveryCutOfARewriteInPlaceOnADiskThatReordersWritesLoadsAWholeVersion) {
  for (const SaveKind& kind : saves_after_an_earlier_one(true, Disk::reordering)) every_cut_of(kind);
}

// A disk that acknowledges a flush it does not make may keep the rename of
// the new record without its bytes: the old one, kept as the previous save
// by a second name on its file, is all the start has.
TEST(PowerCut, EveryCutOfASaveByRenameOnADiskThatIgnoresFlushesLoadsAWholeVersion) {
  for (const SaveKind& kind : saves_after_an_earlier_one(false, Disk::lying_about_flushes)) every_cut_of(kind);
}

// A start that finds a rewrite cut short (the new, shorter record over the
// old one, the journal beside it) puts the old record back: a cut during
// that start must leave the old record to the start after it.
TEST(PowerCut, EveryCutOfTheStartAfterACutRewriteLeavesTheOldRecord) {
  Document rich = DEFAULT_PROGRESS;
  rich["coins"] = 1000;
  Document bought = rich;
  bought["coins"] = 970;
  const std::string old_text = serialise_json(rich);
  const std::string new_text = serialise_json(bought);
  ASSERT_LT(new_text.size(), old_text.size());
  SaveKind start{"the start after a cut rewrite", "progress.json", DEFAULT_PROGRESS, {}, old_text, old_text,
                 false, true, Disk::in_order, ""};
  start.before["progress.json"] = new_text + old_text.substr(new_text.size());
  start.before[journal_path("progress.json").filename().string()] = journal_text(old_text);
  const Folders folders;
  const fs::path folder = folders.traced.path().lexically_normal();
  const Trace trace = run_traced(start, folder, SIZE_MAX);
  ASSERT_EQ(read_bytes(folder / start.file), old_text);
  const CutCount count = check_every_cut(start, folder, trace, folders.scratch.path());
  std::cout << start.name << ": " << trace.calls.size() << " calls, " << count.generated << " cut states, "
            << count.distinct << " distinct, " << count.failures.size() << " lost\n";
  EXPECT_TRUE(count.failures.empty()) << count.failures.size() << " cut states lose the record; the first:\n"
                                      << (count.failures.empty() ? "" : count.failures.front());
}

}  // namespace
}  // namespace zelvane::testing
