// SPDX-License-Identifier: Apache-2.0
// Reading a snapshot: the terminal and the HTML view of the synthetic
// snapshot, within this process phase by phase, and as the program runs in a
// process of its own (wall time, and its peak resident memory over the size
// of the file it reads).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "inspect/findings.hpp"
#include "inspect/html_view.hpp"
#include "inspect/reader.hpp"
#include "inspect/terminal_view.hpp"
#include "snapshot/snapshot_json.hpp"
#include "synthetic_snapshot.hpp"

namespace {

// A directory of its own for the snapshot file and the pages, removed at exit.
class BenchDir {
 public:
  BenchDir() {
    char tmpl[] = "/tmp/ostrel-inspect-bench.XXXXXX";
    path_ = ::mkdtemp(tmpl) ? tmpl : ".";
  }
  ~BenchDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

const BenchDir& benchDir() {
  static const BenchDir dir;
  return dir;
}

// The synthetic snapshot's document as a file, written once by a child
// process: this process stays small, so that the programs it starts (whose
// peak resident set begins with this process's at the fork) are measured
// by their own memory.
const std::string& snapshotFile() {
  static const std::string path = [] {
    std::string p = benchDir() / "snapshot.json";
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(base::writeFileAtomic(p, snapshot::marshalJson(bench::largeSnapshot())) ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return p;
  }();
  return path;
}

double fileBytes() { return static_cast<double>(std::filesystem::file_size(snapshotFile())); }

inspect::Document readSnapshot() {
  auto bytes = base::readFile(snapshotFile());
  auto doc = inspect::parseSnapshot(*bytes);
  if (!doc) std::abort();
  return std::move(*doc);
}

void setThroughput(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(fileBytes()) * state.iterations());
  state.counters["file_MiB"] = fileBytes() / (1024.0 * 1024.0);
}

// The program on the file, as an operator runs it: wall time per run, and
// the largest resident set of any run over the file's size. These run first,
// while this process is small.
void BM_Program(benchmark::State& state, std::vector<std::string> args) {
  args.insert(args.begin(), OSTREL_INSPECT_BINARY);
  args.push_back(snapshotFile());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  long peakKiB = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the program failed");
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
  }
  setThroughput(state);
  state.counters["rss_peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
  state.counters["rss_peak/file"] = static_cast<double>(peakKiB) * 1024.0 / fileBytes();
}
BENCHMARK_CAPTURE(BM_Program, terminal, std::vector<std::string>{})
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, html, std::vector<std::string>{"-html", benchDir() / "program.html"})
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ReadSnapshot(benchmark::State& state) {
  snapshotFile();
  for (auto _ : state) {
    inspect::Document s = readSnapshot();
    benchmark::DoNotOptimize(s.databases.data());
  }
  setThroughput(state);
}
BENCHMARK(BM_ReadSnapshot)->Unit(benchmark::kMillisecond);

void BM_TerminalView(benchmark::State& state) {
  snapshotFile();
  for (auto _ : state) {
    inspect::Document s = readSnapshot();
    std::string view = inspect::renderTerminal(s, inspect::review(s), false);
    benchmark::DoNotOptimize(view.data());
  }
  setThroughput(state);
}
BENCHMARK(BM_TerminalView)->Unit(benchmark::kMillisecond);

void BM_HtmlView(benchmark::State& state) {
  snapshotFile();
  size_t pageBytes = 0;
  for (auto _ : state) {
    inspect::Document s = readSnapshot();
    std::string page = inspect::renderHtml(s, inspect::review(s), "1.0.0");
    if (!base::writeFileAtomic(benchDir() / "view.html", page)) std::abort();
    pageBytes = page.size();
  }
  setThroughput(state);
  state.counters["page/file"] = static_cast<double>(pageBytes) / fileBytes();
}
BENCHMARK(BM_HtmlView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
