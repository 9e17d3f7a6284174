// Saving never damages a record: the new text reaches the disk whole, or the
// old file stays byte for byte as it was.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include "records/json_store.hpp"
#include "records/record_file.hpp"
#include "records/progress.hpp"
#include "forked_child.hpp"
#include "records_fixture.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;

// A record far longer than the file size limits below.
Document long_record() {
  Document record = DEFAULT_PROGRESS;
  record["note"] = std::string(4000, 'n');
  return record;
}

// The record is replaced by a new file, never rewritten where it lies: a
// reader that opened the old record before the save still reads the old
// bytes whole, and the name now stands for another file.
TEST(AtomicWrite, ReplacesTheRecordAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path record = dir.path() / "progress.json";
  const std::string old_bytes = "{\"coins\": 1}";
  write_bytes(record, old_bytes);
  struct stat before {};
  ASSERT_EQ(::stat(record.c_str(), &before), 0);
  const int reader = ::open(record.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(save_json(record, long_record()));
  std::string seen(64, '\0');
  const ssize_t got = ::pread(reader, seen.data(), seen.size(), 0);
  ::close(reader);
  ASSERT_GE(got, 0);
  seen.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(seen, old_bytes);
  struct stat after {};
  ASSERT_EQ(::stat(record.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(read_bytes(record), serialise_json(long_record()));
  // The old file lives on as the previous save, under a second name.
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{".progress.json.previous", "progress.json"}));
  struct stat previous {};
  ASSERT_EQ(::stat((dir.path() / ".progress.json.previous").c_str(), &previous), 0);
  EXPECT_EQ(previous.st_ino, before.st_ino);
}

// A save killed between writing its temporary file and the rename leaves
// that file behind; the next start clears it (through this call), and only it.
TEST(AtomicWrite, LeftoversOfSavesCutShortAreRemovedAndNothingElse) {
  TestGame t;
  const fs::path root = t.root();
  for (const char* name : {".settings.json.4242.0.tmp", ".progress.json.77.3.tmp", ".notes.txt.1.1.tmp", "keep.tmp"}) {
    write_bytes(root / name, "{\"coins\": 9");
  }
  remove_leftover_temps(root / "settings.json");
  remove_leftover_temps(root / "progress.json");
  EXPECT_FALSE(fs::exists(root / ".settings.json.4242.0.tmp"));
  EXPECT_FALSE(fs::exists(root / ".progress.json.77.3.tmp"));
  EXPECT_TRUE(fs::exists(root / ".notes.txt.1.1.tmp"));
  EXPECT_TRUE(fs::exists(root / "keep.tmp"));
}

TEST(AtomicWrite, KeepsTheRecordsPermissions) {
  TempDir dir;
  const fs::path record = dir.path() / "settings.json";
  write_bytes(record, "{}");
  ::chmod(record.c_str(), 0640);
  ASSERT_TRUE(save_json(record, DEFAULT_PROGRESS));
  struct stat after {};
  ASSERT_EQ(::stat(record.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

TEST(AtomicWrite, ASymbolicLinkStaysALinkAndItsTargetIsReplaced) {
  TempDir dir;
  fs::create_directory(dir.path() / "saves");
  write_bytes(dir.path() / "saves" / "real.json", "{\"coins\": 1}");
  // A relative link to a relative link: each is read from its own folder.
  fs::create_symlink("real.json", dir.path() / "saves" / "hop.json");
  fs::create_symlink("saves/hop.json", dir.path() / "progress.json");
  ASSERT_TRUE(save_json(dir.path() / "progress.json", DEFAULT_PROGRESS));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "progress.json")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "saves" / "hop.json")));
  EXPECT_EQ(read_bytes(dir.path() / "saves" / "real.json"), serialise_json(DEFAULT_PROGRESS));
  EXPECT_EQ(folder_entries(dir.path() / "saves"),
            (std::vector<std::string>{".real.json.previous", "hop.json", "real.json"}));
  EXPECT_EQ(read_bytes(dir.path() / "saves" / ".real.json.previous"), "{\"coins\": 1}");
}

TEST(AtomicWrite, ALinkToAMissingFileCreatesThatFile) {
  TempDir dir;
  fs::create_symlink("target.json", dir.path() / "progress.json");
  ASSERT_TRUE(save_json(dir.path() / "progress.json", DEFAULT_PROGRESS));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "progress.json")));
  EXPECT_EQ(read_bytes(dir.path() / "target.json"), serialise_json(DEFAULT_PROGRESS));
}

// ---- failed writes, each in a child process --------------------------------

constexpr int kSaved = 0;
constexpr int kNotSaved = 1;
constexpr int kUnavailable = 77;

// Makes the folder refuse new files in this (child) process: as root, whom
// permissions do not stop, through a read-only bind mount in a mount
// namespace of its own; otherwise by taking away the folder's write bit.
// With record_writable, the record itself stays writable (as root: bound
// again, read-write, on top of the read-only folder). False when this
// process cannot do it.
bool refuse_new_files(const fs::path& folder, const fs::path& record, bool record_writable) {
  if (::geteuid() != 0) {
    if (!record_writable && ::chmod(record.c_str(), 0444) != 0) return false;
    return ::chmod(folder.c_str(), 0555) == 0;
  }
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  if (record_writable && ::mount(record.c_str(), record.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Files may grow to this many bytes; a write beyond fails with EFBIG instead
// of killing the process, as SIGXFSZ is ignored.
bool limit_file_size(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

struct ChildOutcome {
  int status = -1;
  std::string error_text;  // what the child wrote on standard error
};

// Runs the action in a forked child whose standard error goes to a file, and
// returns its exit status with that text.
ChildOutcome run_in_child(const fs::path& error_file, const std::function<int()>& action) {
  const int wait_status = run_child(error_file, kUnavailable, action);
  ChildOutcome outcome;
  if (wait_status != -1 && WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
  outcome.error_text = read_bytes(error_file).value_or("");
  return outcome;
}

struct FailedWriteCase {
  const char* name;
  bool refuse_folder;
  bool record_writable;
  rlim_t size_limit;  // 0: none
  bool saved;         // true: the whole new record was written
};

TEST(AtomicWrite, AFailedWriteLeavesTheOldFileByteIdentical) {
  const FailedWriteCase cases[] = {
      {"folder and record read-only", true, false, 0, false},
      {"file size limit", false, true, 256, false},
      // Rewriting in place needs a journal beside the record; a folder that
      // takes no new file takes no journal either, so the record stays.
      {"read-only folder, writable record: no journal, record untouched", true, true, 0, false},
      {"read-only folder, writable record, size limit", true, true, 256, false},
  };
  const std::string old_bytes = "{ \"coins\" : 7 ,\"x\":[1,2]}\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir scratch;
    const fs::path record = dir.path() / "progress.json";
    write_bytes(record, old_bytes);
    const ChildOutcome outcome = run_in_child(scratch.path() / "stderr.txt", [&] {
      if (c.refuse_folder && !refuse_new_files(dir.path(), record, c.record_writable)) return kUnavailable;
      if (c.size_limit != 0 && !limit_file_size(c.size_limit)) return kUnavailable;
      return save_json(record, long_record()) ? kSaved : kNotSaved;
    });
    ::chmod(dir.path().c_str(), 0755);
    if (outcome.status == kUnavailable) GTEST_SKIP() << "cannot make a folder refuse new files here";
    EXPECT_EQ(outcome.status, c.saved ? kSaved : kNotSaved);
    EXPECT_EQ(read_bytes(record), c.saved ? serialise_json(long_record()) : old_bytes);
    expect_record_and_previous(dir.path(), "progress.json", old_bytes);
    if (c.saved) {
      EXPECT_EQ(outcome.error_text, "");
    } else {
      EXPECT_EQ(outcome.error_text.rfind("Could not save " + record.string() + ": ", 0), 0u) << outcome.error_text;
      EXPECT_EQ(std::count(outcome.error_text.begin(), outcome.error_text.end(), '\n'), 1);
    }
  }
}

// This (child) process in a mount namespace of its own, where it may mount:
// as root directly, otherwise as root of a user namespace of its own.
bool enter_private_mount_namespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto write_file = [](const char* path, const std::string& text) {
      const int fd = ::open(path, O_WRONLY);
      const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) ::close(fd);
      return written;
    };
    if (!write_file("/proc/self/setgroups", "deny") || !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A record that cannot be renamed over is rewritten in place instead: a
// single file bind-mounted from elsewhere (as a container mounts one from
// its host) refuses the rename with EBUSY, and a record of another user in
// a shared sticky folder refuses it with EPERM.
TEST(AtomicWrite, ARecordThatCannotBeReplacedIsRewrittenInPlace) {
  const std::string old_bytes = "{\"coins\": 40}";
  {
    SCOPED_TRACE("a record bind-mounted on its own");
    TempDir dir;
    TempDir host;
    TempDir scratch;
    const fs::path record = dir.path() / "progress.json";
    write_bytes(record, "");
    write_bytes(host.path() / "progress.json", old_bytes);
    const ChildOutcome outcome = run_in_child(scratch.path() / "stderr.txt", [&] {
      if (!enter_private_mount_namespace()) return kUnavailable;
      if (::mount((host.path() / "progress.json").c_str(), record.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return kUnavailable;
      }
      return save_json(record, long_record()) ? kSaved : kNotSaved;
    });
    if (outcome.status == kUnavailable) GTEST_SKIP() << "this machine lets no process make a private mount namespace";
    EXPECT_EQ(outcome.status, kSaved) << outcome.error_text;
    EXPECT_EQ(outcome.error_text, "");
    EXPECT_EQ(read_bytes(host.path() / "progress.json"), serialise_json(long_record()));
    expect_record_and_previous(dir.path(), "progress.json", old_bytes);
  }
  {
    SCOPED_TRACE("another user's record in a sticky shared folder");
    if (::geteuid() != 0) GTEST_SKIP() << "a second user id needs root here";
    TempDir dir;
    TempDir scratch;
    const fs::path record = dir.path() / "progress.json";
    write_bytes(record, old_bytes);
    ::chmod(record.c_str(), 0666);
    ::chmod(dir.path().c_str(), 01777);
    ::chmod(scratch.path().c_str(), 01777);
    const ChildOutcome outcome = run_in_child(scratch.path() / "stderr.txt", [&] {
      constexpr uid_t kNobody = 65534;
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return kUnavailable;
      return save_json(record, long_record()) ? kSaved : kNotSaved;
    });
    ASSERT_NE(outcome.status, kUnavailable) << "root could not take another user id";
    EXPECT_EQ(outcome.status, kSaved) << outcome.error_text;
    EXPECT_EQ(outcome.error_text, "");
    EXPECT_EQ(read_bytes(record), serialise_json(long_record()));
    expect_record_and_previous(dir.path(), "progress.json", old_bytes);
  }
}

// Only regular files are records. Anything else at a record's path, or at
// the end of its link, reads as a missing record without blocking the start,
// and is never written over: each save reports it once and fails.
TEST(AtomicWrite, ARecordPathThatIsNoRegularFileIsNeitherReadNorWritten) {
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> make;  // false: the machine cannot make it
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { return fs::create_directory(p); }},
      {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
      // A device node of the test's own where it may make one (as root, whom
      // nothing else would stop from writing over /dev/null), else the
      // system's, which no other user can replace.
      {"a link to a character device", [](const fs::path& p) {
         const fs::path device = p.parent_path() / "null-device";
         const bool own = ::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
         fs::create_symlink(own ? device : fs::path("/dev/null"), p);
         return true;
       }},
      {"a socket", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFSOCK | 0644, 0) == 0; }},
  };
  const Document defaults = DEFAULT_PROGRESS;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path record = dir.path() / "progress.json";
    ASSERT_TRUE(c.make(record));
    const auto kind_before = fs::symlink_status(record).type();
    EXPECT_EQ(load_json(record, defaults), defaults);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(save_json(record, long_record()));
    EXPECT_FALSE(save_json(record, long_record()));
    const std::string line = "Could not save " + record.string() + ": not a regular file\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + line);
    EXPECT_EQ(fs::symlink_status(record).type(), kind_before);
    const auto entries = folder_entries(dir.path());
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "progress.json"), 1);
    EXPECT_EQ(entries.size(), fs::exists(dir.path() / "null-device") ? 2u : 1u);
  }
}

}  // namespace
}  // namespace zelvane::testing
