#pragma once
// Fault injection for the file calls of a save, the way SQLite tests its own
// promise. The test executable that links file_call_faults.cpp defines the C
// library's file calls itself (open, pwrite, fsync, rename, ...): each one
// passes straight to the C library until a process arms the faults, and from
// then on is counted and, at one chosen call, fails, writes short, is
// interrupted, or is followed (or preceded) by the process's death.
#include <cstddef>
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

}  // namespace zelvane::testing::faults
