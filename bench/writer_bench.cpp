// SPDX-License-Identifier: Apache-2.0
// Writing the snapshot document: throughput of the whole document and of
// single strings, and the memory that writing takes beyond the snapshot.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/json_writer.hpp"
#include "snapshot/snapshot_json.hpp"
#include "synthetic_snapshot.hpp"

// Every allocation of the process is counted, so that the peak while
// writing can be compared with the size of the output.
namespace {
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void* counted(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  size_t now = liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  size_t peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}

void uncounted(void* p) noexcept {
  if (!p) return;
  liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

namespace {

using bench::largeSnapshot;

long currentRSSKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long maxRSSKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Runs first, before anything else has written a document in this process:
// the allocation peak and the resident-set peak while writing, each over the
// output size. The resident figure is an upper bound (it also covers any
// earlier peak of the process).
void BM_WriterPeakMemory(benchmark::State& state) {
  const auto& s = largeSnapshot();
  double outputBytes = 0, allocPeak = 0, rssPeak = 0, snapshotBytes = 0;
  for (auto _ : state) {
    size_t liveBefore = liveBytes.load();
    snapshotBytes = static_cast<double>(liveBefore);
    peakBytes.store(liveBefore);
    long rssBefore = currentRSSKiB();
    std::string doc = snapshot::marshalJson(s);
    allocPeak = static_cast<double>(peakBytes.load() - liveBefore);
    rssPeak = static_cast<double>(maxRSSKiB() - rssBefore) * 1024;
    outputBytes = static_cast<double>(doc.size());
    benchmark::DoNotOptimize(doc.data());
  }
  const double MiB = 1024.0 * 1024.0;
  state.counters["output_MiB"] = outputBytes / MiB;
  state.counters["live_before_MiB"] = snapshotBytes / MiB;
  state.counters["alloc_peak_MiB"] = allocPeak / MiB;
  state.counters["alloc_peak/output"] = allocPeak / outputBytes;
  state.counters["rss_peak/output"] = rssPeak / outputBytes;
}
BENCHMARK(BM_WriterPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MarshalSnapshot(benchmark::State& state) {
  const auto& s = largeSnapshot();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string doc = snapshot::marshalJson(s);
    bytes += doc.size();
    benchmark::DoNotOptimize(doc.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["output_MiB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_MarshalSnapshot)->Unit(benchmark::kMillisecond);

// One long string: 0 plain ASCII, 1 text with some escapes and non-ASCII.
void BM_AppendJsonString(benchmark::State& state) {
  std::string unit = state.range(0) == 0 ? "select relname, n_live_tup from pg_stat_user_tables order by 2 desc; "
                                         : "SELECT \"naïve\"\n  FROM t WHERE a <> 'é' AND b & 1 = 0;\t";
  std::string in;
  while (in.size() < (1u << 20)) in += unit;
  std::string out;
  out.reserve(in.size() * 2);
  for (auto _ : state) {
    out.clear();
    base::appendJsonString(out, in);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_AppendJsonString)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
