// SPDX-License-Identifier: Apache-2.0
#include "inspect/fleet.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "inspect/findings.hpp"
#include "inspect/snapshot_file.hpp"

namespace inspect {
namespace {

// Gathers the summaries that the reading threads hand in, one at a time.
class FleetBuilder {
 public:
  void add(Summary s, const FleetWindow& window) {
    HistoryPoint point = historyPoint(s);
    std::lock_guard lock(mutex_);
    ++fleet_.snapshots;
    ServerHistory& server = serverOf(s);
    if (point.takenAt >= window.since) server.points.push_back(std::move(point));
    const Summary& latest = server.latest;
    if (*s.takenAt > *latest.takenAt || (*s.takenAt == *latest.takenAt && s.label > latest.label)) {
      server.latest = std::move(s);
    }
  }

  void unreadable(UnreadableFile file) {
    std::lock_guard lock(mutex_);
    fleet_.unreadable.push_back(std::move(file));
  }

  Fleet finish(std::vector<UnreadableFile> searchErrors) && {
    for (ServerHistory& s : fleet_.servers) {
      std::sort(s.points.begin(), s.points.end(),
                [](const HistoryPoint& a, const HistoryPoint& b) { return a.takenAt < b.takenAt; });
    }
    std::sort(fleet_.servers.begin(), fleet_.servers.end(), [](const ServerHistory& a, const ServerHistory& b) {
      const ServerIdentity &x = a.latest.identity, &y = b.latest.identity;
      return std::tie(x.host, x.port, x.clusterName, x.dataDirectory) < std::tie(y.host, y.port, y.clusterName, y.dataDirectory);
    });
    std::sort(fleet_.unreadable.begin(), fleet_.unreadable.end(),
              [](const UnreadableFile& a, const UnreadableFile& b) { return a.path < b.path; });
    searchErrors.insert(searchErrors.end(), fleet_.unreadable.begin(), fleet_.unreadable.end());
    fleet_.unreadable = std::move(searchErrors);
    return std::move(fleet_);
  }

 private:
  // The server s was taken of, found or added (with a newest snapshot older
  // than any, for s to take its place).
  ServerHistory& serverOf(const Summary& s) {
    for (ServerHistory& server : fleet_.servers) {
      if (sameServer(server.latest.identity, s.identity)) return server;
    }
    ServerHistory& added = fleet_.servers.emplace_back();
    added.latest.identity = s.identity;
    added.latest.takenAt = INT64_MIN;
    return added;
  }

  std::mutex mutex_;
  Fleet fleet_;
};

// The file's summary; its document is let go on the way out.
base::Expected<Summary> readSummary(const std::string& path, const Config& config, const FleetWindow& window) {
  auto doc = readSnapshotFile(path);
  if (!doc) return base::fail(doc.error());
  Summary s = summarize(*doc, review(*doc, config, window.today), path);
  if (!s.takenAt) return base::fail(path + ": collected_at is no time: " + s.collectedAt);
  return s;
}

}  // namespace

Fleet readFleet(const SnapshotFiles& files, const Config& config, const FleetWindow& window, unsigned threads) {
  FleetBuilder builder;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < files.files.size(); i = next++) {
      auto s = readSummary(files.files[i], config, window);
      if (s) {
        builder.add(std::move(*s), window);
      } else {
        builder.unreadable({files.files[i], s.error().text()});
      }
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < std::max(threads, 1u); ++t) pool.emplace_back(work);
  work();
  pool.clear();  // joins
  return std::move(builder).finish(files.unreadable);
}

}  // namespace inspect
