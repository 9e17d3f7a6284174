#pragma once
// A death test's child bounded in memory and time, for reads that must not
// take a huge or endless file in whole. Linux only.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace zelvane::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

inline constexpr unsigned kChildSeconds = 10;
inline constexpr long long kChildSpareBytes = 256LL << 20;

// The address space the process holds now, from /proc/self/statm (pages).
inline long long address_space_bytes() {
  long long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * ::sysconf(_SC_PAGESIZE);
}

// Bounds a death test's child: the alarm ends it after kChildSeconds, and it
// may take only kChildSpareBytes more memory than it holds now (under the
// address sanitizer, whose shadow fills the address space, the sanitizer's
// own allocation limit does that, set before the child starts).
inline void bound_child() {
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

}  // namespace zelvane::testing
