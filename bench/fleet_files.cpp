// SPDX-License-Identifier: Apache-2.0
// Writes a fleet's nightly snapshots for the fleet benchmark
// (scripts/bench-fleet): SERVERS servers, DAYS daily snapshots each, the
// newest an hour old, compressed with gzip as the nightly collection
// writes them, under DIR/db-NNN.internal/.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/file.hpp"
#include "base/gzip.hpp"
#include "snapshot/snapshot_json.hpp"
#include "synthetic_snapshot.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DIR SERVERS DAYS\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int servers = std::stoi(argv[2]), days = std::stoi(argv[3]);
  const int64_t newest = std::time(nullptr) - 3600;
  std::atomic<int> next{0};
  std::atomic<int64_t> plain{0}, compressed{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (int i = next++; i < servers * days; i = next++) {
      int server = i / days, day = i % days;
      snapshot::Snapshot s = bench::fleetSnapshotOnDay(server, day, newest - int64_t{days - 1 - day} * 86400);
      std::string folder = dir + "/" + s.host;
      std::filesystem::create_directories(folder);
      std::string json = snapshot::marshalJson(s);
      auto gz = base::gzip(json);
      std::string path = folder + "/brivane-ostrel-" + s.host + "-" + s.collectedAt.substr(0, 10) + ".json.gz";
      if (!gz || !base::writeFileAtomic(path, *gz)) failed = true;
      plain += static_cast<int64_t>(json.size());
      compressed += gz ? static_cast<int64_t>(gz->size()) : 0;
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < std::max(1u, std::thread::hardware_concurrency()); ++t) pool.emplace_back(work);
  work();
  pool.clear();
  std::printf("%d files, %.1f MiB as JSON (%.0f KiB each), %.1f MiB compressed\n", servers * days,
              static_cast<double>(plain) / 1048576, static_cast<double>(plain) / 1024 / (servers * days),
              static_cast<double>(compressed) / 1048576);
  return failed ? 1 : 0;
}
