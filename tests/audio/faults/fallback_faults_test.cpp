// Every file call of writing a fallback tone fails in turn, writes short, is
// interrupted or is the last thing the process does (records/faults has the
// interposer). A tone whose write reported a failure must not stand under
// its name: generate_fallbacks keeps any file of that name whatever it
// holds, so a cut one would be played at every later start. The next start
// then writes it whole.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../records/faults/file_call_faults.hpp"
#include "../../records/forked_child.hpp"
#include "audio/tone.hpp"
#include "testkit/headless.hpp"
#include "testkit/test_files.hpp"

namespace zelvane::testing {
namespace {

namespace fs = std::filesystem;
using faults::Fault;

constexpr int kWritten = 0;
constexpr int kNotWritten = 1;
constexpr int kUnable = 77;

const FallbackSound& tick() { return FALLBACK_SOUNDS.front(); }

// The calls of one write of the tone, counted in a child with no fault.
std::vector<std::string> calls_of_a_write(const fs::path& folder) {
  const fs::path calls_file = folder / "calls.txt";
  run_child(folder / "errors.txt", kUnable, [&] {
    faults::arm(0, Fault::none);
    write_tone(folder / "sounds" / tick().file, tick().tones);
    std::string calls;
    for (const auto& call : faults::calls()) calls += call + "\n";
    faults::disarm();
    write_bytes(calls_file, calls);
    return kWritten;
  });
  std::vector<std::string> calls;
  std::istringstream lines(read_bytes(calls_file).value_or(""));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  return calls;
}

TEST(FallbackFaults, AToneWhoseWriteFailedIsNotKeptAndTheNextStartWritesItWhole) {
  TempDir scratch;
  const fs::path sounds = scratch.path() / "sounds";
  const fs::path tone = sounds / tick().file;
  fs::create_directories(sounds);
  const std::vector<std::string> calls = calls_of_a_write(scratch.path());
  ASSERT_FALSE(calls.empty()) << "the interposer counted no call of the write";
  const std::string whole = read_bytes(tone).value_or("");
  ASSERT_FALSE(whole.empty());
  int failures = 0;
  for (std::size_t at = 0; at < calls.size(); ++at) {
    for (const Fault fault : faults::faults_for(calls[at])) {
      SCOPED_TRACE(calls[at] + " #" + std::to_string(at) + ": " + faults::fault_name(fault));
      fs::remove_all(sounds);
      fs::create_directories(sounds);
      const int status = run_child(scratch.path() / "errors.txt", kUnable, [&] {
        faults::arm(at, fault);
        bool written = true;
        try {
          write_tone(tone, tick().tones);
        } catch (const std::exception&) {
          written = false;
        }
        faults::disarm();
        return written ? kWritten : kNotWritten;
      });
      const bool killed = WIFSIGNALED(status);
      ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) != kUnable));
      const bool reported_written = !killed && WEXITSTATUS(status) == kWritten;
      const auto kept = read_bytes(tone);
      if (reported_written) {
        EXPECT_EQ(kept, whole);
      } else {
        ++failures;
        EXPECT_TRUE(!kept || *kept == whole) << "a cut tone of " << kept->size() << " bytes stands under its name";
        EXPECT_TRUE(killed || !kept) << "a tone whose write failed stands under its name";
      }
      generate_fallbacks(sounds);
      EXPECT_EQ(read_bytes(tone), whole);
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace zelvane::testing
