// Records that are no file: a device that never ends and a FIFO put in the
// record's place, each read in a forked child bounded in memory and time.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "records/json_store.hpp"
#include "records/record_file.hpp"
#include "records_fixture.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr unsigned kChildSeconds = 10;
constexpr long long kChildSpareBytes = 256LL << 20;

// The address space the process holds now, from /proc/self/statm (pages).
long long address_space_bytes() {
  long long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

// Bounds a death test's child: the alarm ends it after kChildSeconds, and it
// may take only kChildSpareBytes more memory than it holds now (under the
// address sanitizer, whose shadow fills the address space, the sanitizer's
// own allocation limit does that, set before the child starts).
void bound_child() {
  ::alarm(kChildSeconds);
  if (kAddressSanitizer) return;
  const auto limit = static_cast<rlim_t>(address_space_bytes() + kChildSpareBytes);
  const rlimit bound{limit, limit};
  ::setrlimit(RLIMIT_AS, &bound);
}

class BoundedChild : public ::testing::Test {
 protected:
  BoundedChild() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options != nullptr) saved_options_ = options;
    const std::string bounded = saved_options_ + (saved_options_.empty() ? "" : ":") + "max_allocation_size_mb=" +
                                std::to_string(kChildSpareBytes >> 20);
    ::setenv("ASAN_OPTIONS", bounded.c_str(), 1);
  }
  ~BoundedChild() override {
    if (saved_options_.empty()) {
      ::unsetenv("ASAN_OPTIONS");
    } else {
      ::setenv("ASAN_OPTIONS", saved_options_.c_str(), 1);
    }
  }

 private:
  std::string saved_options_;
};

// A record linked to a device that never ends reads as missing, at once. A
// reader that took it for a file would fill memory until the game died, so
// the load runs in a child bounded in memory and time.
TEST_F(BoundedChild, ARecordLinkedToAnEndlessDeviceReadsAsMissing) {
  TempDir dir;
  const fs::path record = dir.path() / "settings.json";
  fs::create_symlink("/dev/zero", record);
  const Document defaults = {{"coins", 0}};
  EXPECT_EXIT(
      {
        bound_child();
        std::_Exit(load_json(record, defaults) == defaults ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// The path can be replaced between the look that finds a regular file and
// the open: what stands there at the open is a FIFO with no writer. The
// open must not wait for a writer, and what it opened is no record.
TEST_F(BoundedChild, AFifoSwappedInAfterTheLookIsNeitherWaitedForNorRead) {
  TempDir dir;
  const fs::path record = dir.path() / "progress.json";
  ASSERT_EQ(::mkfifo(record.c_str(), 0644), 0) << "cannot make a FIFO here";
  EXPECT_EXIT(
      {
        bound_child();
        std::_Exit(read_record_after_look(record) ? 2 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A number beyond the range of double costs nothing but its own precision:
// it reads as the nearest finite double, and every other key stays.

}  // namespace
}  // namespace zelvane::testing
