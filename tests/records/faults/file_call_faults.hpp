#pragma once
// Fault injection for the file calls of a save, the way SQLite tests its own
// promise. The test executable that links file_call_faults.cpp defines the C
// library's file calls itself (open, pwrite, fsync, rename, ...): each one
// passes straight to the C library until a process arms the faults, and from
// then on is counted and, at one chosen call, fails, writes short, is
// interrupted, or is followed (or preceded) by the process's death.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelvane::testing::faults {

enum class Fault {
  none,         // only count
  error,        // fails with the call's usual errno (ENOSPC for writes, EIO ...)
  short_write,  // a write puts half its bytes and says so
  interrupted,  // fails with EINTR before doing anything
  disk_fails,   // a write puts half its bytes; then every write, truncate and sync fails
  kill_before,  // SIGKILL instead of the call
  kill_after,   // SIGKILL right after the call
};

const char* fault_name(Fault fault);

// The faults that make sense for a call of this name.
std::vector<Fault> faults_for(const std::string& call);

// From now on, counts this process's file calls (from 0) and gives the one
// numbered at the fault. Meant for a forked child.
void arm(std::size_t at, Fault fault);

// The names of the calls counted since arm(), in order.
const std::vector<std::string>& calls();

// One counted call with what it was given and what it answered, enough to
// replay what it did to the files of a folder.
struct TracedCall {
  std::string name;
  std::string path;           // open, rename (from), link (existing), unlink, stat, access
  std::string to;             // rename, link (the new name)
  int fd = -1;                // the descriptor a call used, or open returned
  int flags = 0;              // open
  std::uint64_t offset = 0;   // pwrite
  std::uint64_t length = 0;   // ftruncate
  std::string bytes;          // what pwrite really wrote (its result's count)
  long result = 0;
  int error = 0;              // errno when result < 0
};

// The calls counted since arm(), in order, with their arguments.
const std::vector<TracedCall>& trace();

// Stops counting and faulting: the calls go straight to the C library again.
void disarm();

// While armed, a rename onto this path fails with EBUSY, as it does onto a
// record bind-mounted on its own ("" for none). Kept across arm().
void refuse_renames_onto(const std::string& path);

}  // namespace zelvane::testing::faults
