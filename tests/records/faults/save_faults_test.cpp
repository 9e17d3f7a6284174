// Every file call of a save fails in turn, writes short, is interrupted or
// is the last thing the process does; then the records are opened as the
// next start opens them. They must hold the old record or the new one, byte
// for byte, agree with what the save reported, and leave no temporary file
// or journal behind. Both ways of saving are covered: a record replaced by a
// renamed temporary file, and a record bind-mounted on its own (a real bind
// mount in a private mount namespace), which refuses the rename with EBUSY
// and is rewritten in place under its journal.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>

#include "file_call_faults.hpp"
#include "record_changes.hpp"
#include "records/json_store.hpp"
#include "records/record_file.hpp"
#include "records/progress.hpp"
#include "../forked_child.hpp"
#include "../records_fixture.hpp"
#include "records/rollback_journal.hpp"
#include "records/settings.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;
using faults::Fault;

enum class Way { replaced, rewritten_in_place };

constexpr int kSaved = 0;
constexpr int kNotSaved = 1;
constexpr int kCannotMount = 77;

// The folders of one case: the game's, the host's that a bind-mounted record
// comes from, and the test's own for what the children report.
struct Folders {
  TempDir game{"zelvane-faults", memory_folder()};
  TempDir host{"zelvane-faults-host", memory_folder()};
  TempDir scratch{"zelvane-faults-scratch", memory_folder()};
};

struct Setting {
  Way way;
  const Change& change;
  const Folders& folders;
  fs::path record() const { return folders.game.path() / change.file; }
  // Where the record's bytes really lie.
  fs::path stored() const { return way == Way::replaced ? record() : folders.host.path() / change.file; }
};

// In this (child) process: a mount namespace of its own in which the host's
// record is bound over the game's, as a container mounts one file.
bool bind_record(const Setting& s) {
  if (s.way == Way::replaced) return true;
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(s.stored().c_str(), s.record().c_str(), nullptr, MS_BIND, nullptr) == 0;
}

int in_child(const fs::path& error_file, const std::function<int()>& action) {
  return run_child(error_file, kCannotMount, action);
}

// What one save under one fault came to.
struct Outcome {
  bool unavailable = false;        // no bind mount possible here
  bool killed = false;
  bool saved = false;
  std::string errors;              // the saving process's standard error
  std::vector<std::string> calls;  // the calls it made (when not killed)
  std::string loaded;              // the record as the next start read it
  std::string stored;              // its bytes on disk after that start
};

Outcome save_under_fault(const Setting& s, std::size_t at, Fault fault) {
  const fs::path scratch = s.folders.scratch.path();
  write_bytes(s.record(), s.way == Way::replaced ? serialise_json(s.change.before) : "");
  if (s.way == Way::rewritten_in_place) write_bytes(s.stored(), serialise_json(s.change.before));
  Outcome outcome;
  const int status = in_child(scratch / "save-errors.txt", [&] {
    if (!bind_record(s)) return kCannotMount;
    faults::arm(at, fault);
    const bool saved = save_json(s.record(), s.change.after);
    std::string calls;
    for (const auto& call : faults::calls()) calls += call + "\n";
    faults::arm(0, Fault::none);
    write_bytes(scratch / "calls.txt", calls);
    return saved ? kSaved : kNotSaved;
  });
  outcome.errors = read_bytes(scratch / "save-errors.txt").value_or("");
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount) {
    outcome.unavailable = true;
    return outcome;
  }
  outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  outcome.saved = WIFEXITED(status) && WEXITSTATUS(status) == kSaved;
  if (!outcome.killed) {
    std::istringstream lines(read_bytes(scratch / "calls.txt").value_or(""));
    for (std::string line; std::getline(lines, line);) outcome.calls.push_back(line);
  }
  // The next start: leftovers cleared and the record loaded, as the game's
  // constructor does.
  in_child(scratch / "start-errors.txt", [&] {
    if (!bind_record(s)) return kCannotMount;
    remove_leftover_temps(s.record());
    write_bytes(scratch / "loaded.json", serialise_json(load_json(s.record(), Document::object())));
    return 0;
  });
  outcome.loaded = read_bytes(scratch / "loaded.json").value_or("(nothing loaded)");
  outcome.stored = read_bytes(s.stored()).value_or("(no record)");
  fs::remove(scratch / "calls.txt");
  fs::remove(scratch / "loaded.json");
  return outcome;
}

std::size_t lines_starting(const std::string& text, const std::string& start) {
  std::size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.starts_with(start) ? 1 : 0;
  return count;
}

// Whether the record ended as the old one or the new one, for the table.
const char* verdict(const Outcome& outcome, const Change& change) {
  if (outcome.stored == serialise_json(change.after)) return "new";
  if (outcome.stored == serialise_json(change.before)) return "old";
  return "TORN";
}

void check(const Setting& s, Fault fault, const Outcome& outcome) {
  const std::string old_text = serialise_json(s.change.before);
  const std::string new_text = serialise_json(s.change.after);
  EXPECT_TRUE(outcome.stored == old_text || outcome.stored == new_text) << outcome.stored;
  EXPECT_EQ(outcome.loaded, outcome.stored);
  expect_record_and_previous(s.folders.game.path(), s.change.file, old_text);
  if (s.way == Way::rewritten_in_place) {
    EXPECT_EQ(folder_entries(s.folders.host.path()), std::vector<std::string>{s.change.file});
  }
  if (outcome.killed) return;
  // What the save said is what the next start finds.
  EXPECT_EQ(outcome.stored, outcome.saved ? new_text : old_text);
  const std::string failed_line = "Could not save " + s.record().string() + ": ";
  EXPECT_EQ(lines_starting(outcome.errors, failed_line), outcome.saved ? 0u : 1u) << outcome.errors;
  EXPECT_EQ(lines_starting(outcome.errors, "Could not "), outcome.saved ? lines_starting(outcome.errors, "Could not sync folder ") : 1u)
      << outcome.errors;
  // A write that ends short goes on, an interrupted call is repeated.
  if (fault == Fault::short_write || fault == Fault::interrupted) {
    EXPECT_TRUE(outcome.saved) << outcome.errors;
  }
}

// One line per call for the log: its number, name and what each fault left.
struct CallTable {
  std::ostringstream text;
  std::size_t cases = 0;
};

// Runs the save once to learn its calls, then once per call and fault.
void every_call_of(Way way, const std::vector<std::string>& must_include) {
  for (const Change& change : changes()) {
    SCOPED_TRACE(change.name);
    const Folders folders;
    const Setting setting{way, change, folders};
    const Outcome clean = save_under_fault(setting, SIZE_MAX, Fault::none);
    if (clean.unavailable) GTEST_SKIP() << "this machine lets no process bind-mount a file in a private mount namespace";
    ASSERT_TRUE(clean.saved) << clean.errors;
    ASSERT_EQ(clean.stored, serialise_json(change.after));
    for (const auto& name : must_include) {
      EXPECT_NE(std::find(clean.calls.begin(), clean.calls.end(), name), clean.calls.end()) << name;
    }
    CallTable table;
    for (std::size_t at = 0; at < clean.calls.size(); ++at) {
      table.text << "  " << at << " " << clean.calls[at] << ":";
      for (const Fault fault : faults::faults_for(clean.calls[at])) {
        SCOPED_TRACE("call " + std::to_string(at) + " (" + clean.calls[at] + "), " + faults::fault_name(fault));
        const Outcome outcome = save_under_fault(setting, at, fault);
        ASSERT_FALSE(outcome.unavailable);
        check(setting, fault, outcome);
        // A save by rename ends by syncing the folder (open, fsync, close):
        // a failure there costs no save but is said.
        if (way == Way::replaced && fault == Fault::error && at + 3 >= clean.calls.size()) {
          EXPECT_EQ(lines_starting(outcome.errors, "Could not sync folder "), 1u) << outcome.errors;
        }
        table.text << " " << faults::fault_name(fault) << "=" << verdict(outcome, change)
                   << (outcome.killed ? "" : outcome.saved ? "(saved)" : "(not saved)");
        ++table.cases;
      }
      table.text << "\n";
    }
    std::cout << change.name << ": " << table.cases << " cases\n" << table.text.str();
  }
}

TEST(SaveFaults, EveryCallOfASaveByRenameLeavesTheOldRecordOrTheNew) {
  every_call_of(Way::replaced, {"open", "pwrite", "fsync", "close", "rename"});
}

TEST(SaveFaults, EveryCallOfARewriteInPlaceLeavesTheOldRecordOrTheNew) {
  if (::geteuid() != 0) GTEST_SKIP() << "bind-mounting a record needs root here";
  every_call_of(Way::rewritten_in_place, {"rename", "pread", "pwrite", "ftruncate", "fsync", "unlink"});
}

// The start after a rewrite in place that was killed right after its
// overwrite (the new, shorter record over the old one, the journal beside
// it) is itself failed or killed at each of its calls; the start after
// that, or this one where it went on, must find the old record.
TEST(SaveFaults, EveryCallOfTheStartAfterACutRewriteLeavesTheOldRecord) {
  const Change change = changes()[1];
  const std::string old_text = serialise_json(change.before);
  const std::string new_text = serialise_json(change.after);
  ASSERT_LT(new_text.size(), old_text.size());
  const std::string torn = new_text + old_text.substr(new_text.size());
  const Folders folders;
  const fs::path record = folders.game.path() / change.file;
  const fs::path scratch = folders.scratch.path();
  // One start: leftovers cleared and the record loaded, its calls counted
  // from at on; the loaded record and the calls go to files.
  auto start = [&](std::size_t at, Fault fault) {
    return in_child(scratch / "start-errors.txt", [&] {
      faults::arm(at, fault);
      remove_leftover_temps(record);
      const std::string loaded = serialise_json(load_json(record, Document::object()));
      std::string calls;
      for (const auto& call : faults::calls()) calls += call + "\n";
      faults::arm(0, Fault::none);
      write_bytes(scratch / "loaded.json", loaded);
      write_bytes(scratch / "calls.txt", calls);
      return 0;
    });
  };
  auto cut_rewrite = [&] {
    write_bytes(record, torn);
    write_bytes(journal_path(record), journal_text(old_text));
  };
  cut_rewrite();
  ASSERT_EQ(start(SIZE_MAX, Fault::none), 0);
  std::vector<std::string> calls;
  std::istringstream lines(read_bytes(scratch / "calls.txt").value_or(""));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  ASSERT_EQ(read_bytes(record), old_text);
  ASSERT_NE(std::find(calls.begin(), calls.end(), "pwrite"), calls.end());
  // The journal is read first, then closed.
  const auto journal_closed = static_cast<std::size_t>(std::find(calls.begin(), calls.end(), "close") - calls.begin());
  std::size_t cases = 0;
  for (std::size_t at = 0; at < calls.size(); ++at) {
    for (const Fault fault : faults::faults_for(calls[at])) {
      SCOPED_TRACE("call " + std::to_string(at) + " (" + calls[at] + "), " + faults::fault_name(fault));
      cut_rewrite();
      fs::remove(scratch / "loaded.json");
      const int status = start(at, fault);
      // A journal that cannot even be read leaves this start the record as
      // it stands (here: unparsable, so the defaults); it stays for the next.
      const bool journal_unread = fault == Fault::error && at < journal_closed;
      if (!WIFSIGNALED(status)) {
        EXPECT_EQ(read_bytes(scratch / "loaded.json"), journal_unread ? "{}" : old_text);
      }
      ASSERT_EQ(start(SIZE_MAX, Fault::none), 0);
      EXPECT_EQ(read_bytes(scratch / "loaded.json"), old_text);
      EXPECT_EQ(read_bytes(record), old_text);
      EXPECT_EQ(folder_entries(folders.game.path()), std::vector<std::string>{change.file});
      ++cases;
    }
  }
  std::cout << "the start after a cut rewrite: " << cases << " cases over " << calls.size() << " calls\n";
}

}  // namespace
}  // namespace zelvane::testing
