// SPDX-License-Identifier: Apache-2.0
// Reading a snapshot: the terminal and the HTML view of the synthetic
// snapshot, the formats for scripts, and the comparison of two of them a
// week apart, within this process phase by phase, and as the program runs
// in a process of its own (wall time, and its peak resident memory over the
// size of the files it reads), also on files of many small databases and on
// hostile files the program must refuse without holding more than them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file.hpp"
#include "inspect/compare/compare.hpp"
#include "inspect/terminal/compare_terminal.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/html/html_view.hpp"
#include "inspect/read/reader.hpp"
#include "inspect/read/snapshot_file.hpp"
#include "inspect/terminal/terminal_view.hpp"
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

// Writes files in a child process, so that this process stays small and
// the programs it starts (whose peak resident set begins with this
// process's at the fork) are measured by their own memory.
void writeInChild(const std::function<bool()>& write) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(write() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// The synthetic snapshot's document as a file, written once.
const std::vector<std::string>& snapshotFiles() {
  static const std::vector<std::string> files = [] {
    std::string p = benchDir() / "snapshot.json";
    writeInChild([&] { return base::writeFileAtomic(p, snapshot::marshalJson(bench::largeSnapshot())).has_value(); });
    return std::vector<std::string>{p};
  }();
  return files;
}

const std::string& snapshotFile() { return snapshotFiles().front(); }

// The synthetic snapshot with its activity, a week apart: two files.
const std::vector<std::string>& comparisonFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> paths = {benchDir() / "day0.json", benchDir() / "day7.json"};
    writeInChild([&] {
      return base::writeFileAtomic(paths[0], snapshot::marshalJson(bench::largeSnapshotOnDay(0))).has_value() &&
             base::writeFileAtomic(paths[1], snapshot::marshalJson(bench::largeSnapshotOnDay(7))).has_value();
    });
    return paths;
  }();
  return files;
}

double bytesOf(const std::vector<std::string>& files) {
  double n = 0;
  for (const std::string& f : files) n += static_cast<double>(std::filesystem::file_size(f));
  return n;
}

double fileBytes() { return bytesOf(snapshotFiles()); }

using MakeFile = std::function<std::string()>;

// The file of that name, written once.
const std::vector<std::string>& fileOf(const std::string& name, const MakeFile& make) {
  static std::map<std::string, std::vector<std::string>> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  std::string p = benchDir() / name;
  writeInChild([&] { return base::writeFileAtomic(p, make()).has_value(); });
  return made.emplace(name, std::vector<std::string>{p}).first->second;
}

// Hostile files of about 20 MiB: a snapshot's head, then one piece repeated
// and closed by the tail.
constexpr size_t kHostileBytes = size_t{20} << 20;
std::string repeated(std::string_view head, std::string_view piece, std::string_view tail) {
  std::string out(head);
  while (out.size() < kHostileBytes) out += piece;
  return out += tail;
}
std::string nested(bool closed) {
  std::string out = R"({"format": 1, "meta": {}, "cluster": {}, "databases": null, "later": )";
  size_t levels = closed ? kHostileBytes / 2 : kHostileBytes;
  out.append(levels, '[');
  if (closed) out.append(levels, ']').append("}");
  return out;
}
const std::pair<const char*, MakeFile> kHostileFiles[] = {
    {"nested_arrays_in_unknown_member", [] { return nested(true); }},
    {"nested_arrays_never_closed", [] { return nested(false); }},
    {"repeated_empty_checks",
     [] { return repeated(R"({"format": 1, "meta": {}, "databases": null, "cluster": {"a": {})", R"(, "a": {})", "}}"); }},
    {"empty_databases",
     [] { return repeated(R"({"format": 1, "meta": {}, "cluster": {}, "databases": [{})", ", {}", "]}"); }},
};

// Snapshots of many small databases: a series that doubles from 308
// databases (1.3 MiB), and one by number of databases.
MakeFile manyDatabasesFile(int count) {
  return [count] { return snapshot::marshalJson(bench::manyDatabases(count)); };
}

inspect::Document readSnapshot() {
  auto doc = inspect::readSnapshotFile(snapshotFile());
  if (!doc) std::abort();
  return std::move(*doc);
}

void setThroughput(benchmark::State& state, const std::vector<std::string>& files = snapshotFiles()) {
  state.SetBytesProcessed(static_cast<int64_t>(bytesOf(files)) * state.iterations());
  state.counters["file_MiB"] = bytesOf(files) / (1024.0 * 1024.0);
}

// The program on the files, as an operator runs it: wall time per run, and
// the largest resident set of any run over the size of the files (and over
// the largest file); with -o, the output's size over the files'. These run
// first, while this process is small.
// binary: the build to run; status: the exit status the program must end
// with (1: it refuses the file).
void BM_ProgramOn(benchmark::State& state, const std::string& binary, std::vector<std::string> args,
                  const std::vector<std::string>& files, int status) {
  auto o = std::find(args.begin(), args.end(), "-o");
  const std::string output = o != args.end() && o + 1 != args.end() ? *(o + 1) : "";
  args.insert(args.begin(), binary);
  args.insert(args.end(), files.begin(), files.end());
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
      ::dup2(null, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int ended = 0;
    rusage usage{};
    ::wait4(pid, &ended, 0, &usage);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(ended) || WEXITSTATUS(ended) != status) state.SkipWithError("the program ended otherwise");
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
  }
  setThroughput(state, files);
  double largest = 0;
  for (const std::string& f : files) largest = std::max(largest, static_cast<double>(std::filesystem::file_size(f)));
  state.counters["rss_peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
  state.counters["rss_peak/files"] = static_cast<double>(peakKiB) * 1024.0 / bytesOf(files);
  state.counters["rss_peak/largest"] = static_cast<double>(peakKiB) * 1024.0 / largest;
  std::error_code error;
  if (auto bytes = output.empty() || status != 0 ? 0 : std::filesystem::file_size(output, error); bytes > 0 && !error) {
    state.counters["output/files"] = static_cast<double>(bytes) / bytesOf(files);
  }
}

void BM_Program(benchmark::State& state, std::vector<std::string> args, const std::vector<std::string>& (*files)()) {
  BM_ProgramOn(state, OSTREL_INSPECT_BINARY, std::move(args), files(), 0);
}
BENCHMARK_CAPTURE(BM_Program, terminal, std::vector<std::string>{}, snapshotFiles)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, html, std::vector<std::string>{"-html", benchDir() / "program.html"}, snapshotFiles)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, compare, std::vector<std::string>{"-compare"}, comparisonFiles)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Program, compare_html, std::vector<std::string>{"-compare", "-html", benchDir() / "compare.html"},
                  comparisonFiles)
    ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The formats for scripts, each to a file of -o.
const std::pair<const char*, std::vector<std::string>> kMachineFormats[] = {
    {"json", {"-format", "json", "-o", benchDir() / "program-findings.json"}},
    {"prometheus", {"-format", "prometheus", "-o", benchDir() / "program.prom"}},
};

// An older build that OSTREL_BEFORE_INSPECT_BINARY names, run beside this
// one on the formats for scripts (NAME/json_before); "" for none.
std::string beforeBinary() {
  const char* before = std::getenv("OSTREL_BEFORE_INSPECT_BINARY");
  return before != nullptr ? before : "";
}

// The program as BM_Program/NAME with args on the files that files gives,
// and as BM_Program/NAME_before with the older build where one is named.
void registerProgram(const std::string& name, const std::vector<std::string>& args,
                     const std::function<const std::vector<std::string>&()>& files, int status, int iterations,
                     bool before) {
  std::vector<std::pair<std::string, std::string>> builds = {{name, OSTREL_INSPECT_BINARY}};
  if (before && !beforeBinary().empty()) builds.emplace_back(name + "_before", beforeBinary());
  for (const auto& [shown, binary] : builds) {
    benchmark::RegisterBenchmark(("BM_Program/" + shown).c_str(),
                                 [=](benchmark::State& state) { BM_ProgramOn(state, binary, args, files(), status); })
        ->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
  }
}

// Both views and the formats for scripts of a file, as
// BM_Program/NAME/terminal, BM_Program/NAME/html, BM_Program/NAME/json …
void registerViews(const std::string& name, MakeFile make, int status) {
  auto files = [=]() -> const std::vector<std::string>& { return fileOf(name + ".json", make); };
  registerProgram(name + "/terminal", {}, files, status, 3, false);
  registerProgram(name + "/html", {"-html", benchDir() / "program.html"}, files, status, 3, false);
  for (const auto& [format, args] : kMachineFormats) registerProgram(name + "/" + format, args, files, status, 3, true);
}

const bool kRegistered = [] {
  for (const auto& [format, args] : kMachineFormats) registerProgram(format, args, snapshotFiles, 0, 5, true);
  registerProgram("compare_json", {"-compare", "-format", "json", "-o", benchDir() / "compare.json"}, comparisonFiles, 0, 5,
                  true);
  for (int mib : {1, 2, 4, 8}) registerViews("findings_" + std::to_string(mib) + "MiB", manyDatabasesFile(mib * 308), 0);
  for (int count : {1000, 2000, 4000, 8000, 16000}) {
    registerViews("databases_" + std::to_string(count), manyDatabasesFile(count), 0);
  }
  for (const auto& [name, make] : kHostileFiles) registerViews(name, make, 1);
  return true;
}();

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
    base::AtomicFileWriter out(benchDir() / "view.html");
    pageBytes = 0;
    inspect::writeHtml(s, inspect::review(s), "1.0.0", [&](std::string_view piece) {
      out.append(piece);
      pageBytes += piece.size();
    });
    if (!out.commit()) std::abort();
  }
  setThroughput(state);
  state.counters["page/file"] = static_cast<double>(pageBytes) / fileBytes();
}
BENCHMARK(BM_HtmlView)->Unit(benchmark::kMillisecond);

// Both files read one after the other into their summaries, compared, and
// the terminal view of the comparison.
void BM_Compare(benchmark::State& state) {
  const std::vector<std::string>& files = comparisonFiles();
  for (auto _ : state) {
    std::vector<inspect::Summary> summaries;
    for (const std::string& f : files) {
      auto doc = inspect::readSnapshotFile(f);
      if (!doc) std::abort();
      summaries.push_back(inspect::summarize(*doc, inspect::review(*doc), f));
    }
    auto c = inspect::compare(summaries[0], summaries[1], false);
    if (!c) std::abort();
    std::string view = inspect::renderComparisonTerminal(*c, false);
    benchmark::DoNotOptimize(view.data());
  }
  setThroughput(state, files);
}
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
