// The cost of taking progress.json at start, whatever stands there: a whole
// record, one cut short (moved aside, the previous save put back), a 2 GiB
// sparse file and a FIFO (each moved aside unread). A start on any of them
// should cost about what a start on a whole record costs: the file is made
// again before every take, outside the timing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "records/json_store.hpp"
#include "records/progress.hpp"
#include "testkit/headless.hpp"
#include "testkit/test_files.hpp"

namespace zelvane::bench {
namespace {

namespace fs = std::filesystem;

Document rich_progress() {
  Document record = DEFAULT_PROGRESS;
  record["coins"] = 1000;
  return record;
}

void take_record_made_by(benchmark::State& state, const std::function<void(const fs::path&)>& make) {
  const testing::TempDir dir("zelvane-record-bench");
  const fs::path record = dir.path() / "progress.json";
  testing::write_bytes(dir.path() / ".progress.json.previous", serialise_json(rich_progress()));
  auto now = std::chrono::system_clock::time_point{};
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename() != ".progress.json.previous") fs::remove(entry.path());
    }
    make(record);
    now += std::chrono::seconds{1};
    state.ResumeTiming();
    benchmark::DoNotOptimize(load_record(record, DEFAULT_PROGRESS, now));
  }
}

void BM_WholeRecord(benchmark::State& state) {
  take_record_made_by(state, [](const fs::path& at) { testing::write_bytes(at, serialise_json(rich_progress())); });
}

void BM_RecordCutShort(benchmark::State& state) {
  take_record_made_by(state, [](const fs::path& at) { testing::write_bytes(at, "{\"coins\": 10"); });
}

void BM_SparseFileOf2GiB(benchmark::State& state) {
  take_record_made_by(state, [](const fs::path& at) {
    const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(std::uint64_t{2} << 30));
      ::close(fd);
    }
  });
}

void BM_Fifo(benchmark::State& state) {
  take_record_made_by(state, [](const fs::path& at) { ::mkfifo(at.c_str(), 0644); });
}

BENCHMARK(BM_WholeRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordCutShort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SparseFileOf2GiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fifo)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelvane::bench
