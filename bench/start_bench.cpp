// SPDX-License-Identifier: Apache-2.0
// The collector's start: the wall time of `brivane-ostrel -version`, spawned
// and waited for, which is what loading the program and its libraries costs
// every run. With OSTREL_BEFORE_BINARY naming another build, that one is
// timed beside it (BM_Start/version_before), in the same process and rounds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace {

void BM_Start(benchmark::State& state, std::string binary) {
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string flag = "-version";
  char* argv[] = {binary.data(), flag.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int ended = 0;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv, environ) != 0 || waitpid(pid, &ended, 0) != pid ||
        !WIFEXITED(ended) || WEXITSTATUS(ended) != 0) {
      state.SkipWithError("the program did not start and end with status 0");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
}

void registerStart(const char* name, const std::string& binary) {
  benchmark::RegisterBenchmark(name, BM_Start, binary)
      ->UseRealTime()
      ->Repetitions(10)
      ->ReportAggregatesOnly()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  registerStart("BM_Start/version", OSTREL_BINARY);
  if (const char* before = std::getenv("OSTREL_BEFORE_BINARY"); before != nullptr && *before != '\0') {
    registerStart("BM_Start/version_before", before);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
