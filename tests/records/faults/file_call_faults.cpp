// The C library's file calls, redefined for the fault injection of
// file_call_faults.hpp. Each finds the next definition (the sanitizers' or
// the C library's) through dlsym and passes to it while nothing is armed.
#include "file_call_faults.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace zelvane::testing::faults {
namespace {

// The one record that the interposed calls, the arming functions and the getters share. No lock
// guards it, so counted calls are expected from one thread at a time.
struct State {
  bool armed = false;
  // Counted from zero since arming: 2 picks the third call made, whatever its name.
  std::size_t at = 0;
  Fault fault = Fault::none;
  // Set by Fault::disk_fails and cleared by the next arm, so the failure outlasts the call that
  // began it.
  bool disk_broken = false;
  std::vector<std::string> calls;
  // An entry is added after its call has returned, while the name goes into calls before it runs.
  std::vector<TracedCall> trace;
  std::string busy_target;
};

// A local static is built at first use, so a file call made during another file's static
// initialisation still finds it ready.
State& state() {
  static State s;
  return s;
}

// RTLD_NEXT starts the search after this object, which keeps a wrapper from finding itself and
// recursing. Function must match the real signature, as the cast checks nothing.
template <class Function>
Function next_definition(const char* name) {
  void* found = ::dlsym(RTLD_NEXT, name);
  if (found == nullptr) {
    std::fprintf(stderr, "no next definition of %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Function>(found);
}

// SIGKILL cannot be caught, so no exit handler runs and no stream is flushed; what earlier calls
// wrote stays with the kernel.
void die() { ::kill(::getpid(), SIGKILL); }

// The calls that go on failing once the disk has broken. Others, such as rename and close, still
// reach the real definition.
bool is_write_like(const char* name) {
  const std::string n = name;
  return n == "pwrite" || n == "ftruncate" || n == "fsync";
}

// What an interposed call does: the real call, possibly faulted. half_call
// does the call with half of its bytes (writes only).
template <class Call, class HalfCall>
auto faulted(const char* name, int error, Call call, HalfCall half_call) -> decltype(call()) {
  State& s = state();
  // run has just added this call's name, so the last index is this call's own. Calling faulted
  // without that step would underflow on an empty list.
  const std::size_t index = s.calls.size() - 1;
  if (index != s.at) {
    if (s.disk_broken && is_write_like(name)) {
      errno = std::string(name) == "pwrite" ? ENOSPC : EIO;
      return -1;
    }
    return call();
  }
  switch (s.fault) {
    case Fault::none:
      return call();
    case Fault::error:
      errno = error;
      return -1;
    case Fault::interrupted:
      errno = EINTR;
      return -1;
    case Fault::short_write:
      return half_call();
    // For a pwrite of 100 bytes, 50 are put and 50 is returned; the next pwrite then fails with
    // ENOSPC, and a later fsync or ftruncate with EIO.
    case Fault::disk_fails:
      s.disk_broken = true;
      return half_call();
    case Fault::kill_before:
      die();
      return -1;
    // The real call takes full effect before the process dies, so its result reaches neither the
    // caller nor the trace.
    case Fault::kill_after: {
      const auto result = call();
      die();
      return result;
    }
  }
  return call();
}

// Counts and traces the call, with describe filling in its arguments.
template <class Describe, class Call, class HalfCall>
auto run(const char* name, int error, Describe describe, Call call, HalfCall half_call) -> decltype(call()) {
  State& s = state();
  // Unarmed calls go straight through, uncounted and untraced.
  if (!s.armed) return call();
  s.calls.emplace_back(name);
  TracedCall traced;
  traced.name = name;
  describe(traced);
  const auto result = faulted(name, error, call, half_call);
  // Adding to the trace may allocate and change errno, so the caller's value is saved here and put
  // back before returning.
  const int saved_errno = errno;
  traced.result = static_cast<long>(result);
  traced.error = result < 0 ? saved_errno : 0;
  s.trace.push_back(std::move(traced));
  errno = saved_errno;
  return result;
}

// With no half form, the whole call stands in for it: short_write changes nothing here, and
// disk_fails lets this call finish and breaks the later ones.
template <class Describe, class Call>
auto run(const char* name, int error, Describe describe, Call call) -> decltype(call()) {
  return run(name, error, describe, call, call);
}

template <class Call>
auto run(const char* name, int error, Call call) -> decltype(call()) {
  return run(name, error, [](TracedCall&) {}, call, call);
}

}  // namespace

const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::none: return "none";
    case Fault::error: return "error";
    case Fault::short_write: return "short write";
    case Fault::interrupted: return "interrupted";
    case Fault::disk_fails: return "disk fails half-way";
    case Fault::kill_before: return "killed before";
    case Fault::kill_after: return "killed after";
  }
  return "?";
}

// The faults worth trying on a call of this name: six for pwrite, four for pread, fsync and
// ftruncate, three for the rest, such as rename.
std::vector<Fault> faults_for(const std::string& call) {
  std::vector<Fault> faults = {Fault::error, Fault::kill_before, Fault::kill_after};
  if (call == "pwrite") faults.insert(faults.end(), {Fault::short_write, Fault::disk_fails});
  if (call == "pwrite" || call == "pread" || call == "fsync" || call == "ftruncate") {
    faults.push_back(Fault::interrupted);
  }
  return faults;
}

// Starts a fresh count and trace, emptying what calls() and trace() refer to. The busy rename
// target is kept. armed is set last, once the rest is in place.
void arm(std::size_t at, Fault fault) {
  State& s = state();
  s.at = at;
  s.fault = fault;
  s.disk_broken = false;
  s.calls.clear();
  s.calls.reserve(256);  // no allocation inside most counted calls
  s.trace.clear();
  s.trace.reserve(256);
  s.armed = true;
}

const std::vector<std::string>& calls() { return state().calls; }

const std::vector<TracedCall>& trace() { return state().trace; }

// The calls and the trace stay readable until the next arm.
void disarm() { state().armed = false; }

// Holds across arm and disarm until replaced, but acts only while armed; an empty path turns it
// off.
void refuse_renames_onto(const std::string& path) { state().busy_target = path; }

namespace {

// Compares the text exactly as passed, so another spelling of the same file does not match.
bool refuses_rename_onto(const char* path) {
  const State& s = state();
  return s.armed && !s.busy_target.empty() && s.busy_target == path;
}

// The bytes a pwrite really put, kept with its traced call.
void note_written(const void* buffer, ssize_t put) {
  // Relies on run having just traced this pwrite as the last entry. After a short write only the
  // bytes that were put are kept, and a failed one keeps none.
  State& s = state();
  if (!s.armed || put <= 0 || s.trace.empty() || s.trace.back().name != "pwrite") return;
  s.trace.back().bytes.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(put));
}

}  // namespace

}  // namespace zelvane::testing::faults

using zelvane::testing::faults::note_written;
using zelvane::testing::faults::next_definition;
using zelvane::testing::faults::refuses_rename_onto;
using zelvane::testing::faults::run;
using zelvane::testing::faults::TracedCall;

extern "C" {

int open(const char* path, int flags, ...) {
  static const auto real = next_definition<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  // The mode argument exists only with these flags, and reading an absent one is undefined.
  // O_TMPFILE has several bits, one shared with O_DIRECTORY, so the whole mask is compared.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return run(
      "open", (flags & O_CREAT) != 0 ? ENOSPC : EIO,
      [&](TracedCall& c) {
        c.path = path;
        c.flags = flags;
      },
      [&] { return real(path, flags, mode); });
}

// An injected error skips the real close, so the descriptor stays open.
int close(int fd) {
  static const auto real = next_definition<int (*)(int)>("close");
  return run("close", EIO, [&](TracedCall& c) { c.fd = fd; }, [&] { return real(fd); });
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static const auto real = next_definition<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return run("pread", EIO, [&] { return real(fd, buffer, count, offset); });
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto real = next_definition<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const ssize_t put = run(
      "pwrite", ENOSPC,
      [&](TracedCall& c) {
        c.fd = fd;
        c.offset = static_cast<std::uint64_t>(offset);
      },
      [&] { return real(fd, buffer, count, offset); },
      [&] { return real(fd, buffer, count > 1 ? count / 2 : count, offset); });
  note_written(buffer, put);
  return put;
}

int ftruncate(int fd, off_t length) {
  static const auto real = next_definition<int (*)(int, off_t)>("ftruncate");
  return run(
      "ftruncate", EIO,
      [&](TracedCall& c) {
        c.fd = fd;
        c.length = static_cast<std::uint64_t>(length);
      },
      [&] { return real(fd, length); });
}

int fsync(int fd) {
  static const auto real = next_definition<int (*)(int)>("fsync");
  return run("fsync", EIO, [&](TracedCall& c) { c.fd = fd; }, [&] { return real(fd); });
}

int fstat(int fd, struct stat* info) {
  static const auto real = next_definition<int (*)(int, struct stat*)>("fstat");
  return run("fstat", EIO, [&] { return real(fd, info); });
}

int stat(const char* path, struct stat* info) {
  static const auto real = next_definition<int (*)(const char*, struct stat*)>("stat");
  return run("stat", EIO, [&] { return real(path, info); });
}

int access(const char* path, int mode) {
  static const auto real = next_definition<int (*)(const char*, int)>("access");
  return run("access", EACCES, [&] { return real(path, mode); });
}

// The busy check sits inside the real call, so a refused rename is still counted and traced, with
// EBUSY. A fault of kind error at the same index comes first and gives EIO.
int rename(const char* from, const char* to) {
  static const auto real = next_definition<int (*)(const char*, const char*)>("rename");
  return run(
      "rename", EIO,
      [&](TracedCall& c) {
        c.path = from;
        c.to = to;
      },
      [&] {
        if (!refuses_rename_onto(to)) return real(from, to);
        errno = EBUSY;
        return -1;
      });
}

// Traced in the same shape as rename: path is the existing name and to the new one.
int link(const char* existing, const char* path) {
  static const auto real = next_definition<int (*)(const char*, const char*)>("link");
  return run(
      "link", EIO,
      [&](TracedCall& c) {
        c.path = existing;
        c.to = path;
      },
      [&] { return real(existing, path); });
}

int unlink(const char* path) {
  static const auto real = next_definition<int (*)(const char*)>("unlink");
  return run("unlink", EIO, [&](TracedCall& c) { c.path = path; }, [&] { return real(path); });
}

int fchmod(int fd, mode_t mode) {
  static const auto real = next_definition<int (*)(int, mode_t)>("fchmod");
  return run("fchmod", EPERM, [&] { return real(fd, mode); });
}

// EPERM is what a process without the privilege gets when it gives a file to another owner.
int fchown(int fd, uid_t owner, gid_t group) {
  static const auto real = next_definition<int (*)(int, uid_t, gid_t)>("fchown");
  return run("fchown", EPERM, [&] { return real(fd, owner, group); });
}

}  // extern "C"
