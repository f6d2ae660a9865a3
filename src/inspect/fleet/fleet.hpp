// SPDX-License-Identifier: Apache-2.0
#pragma once
// fleet/: many snapshots of many servers, grouped, judged and put into words.
//
// Many snapshots of many servers, grouped by server: each server's newest
// snapshot as its summary, and the history of its snapshots in the window.
// The files are read in parallel, each into what the fleet keeps of it
// and let go, so memory follows the number of servers and snapshots, not
// their bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "inspect/review/config.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/read/fleet_files.hpp"
#include "inspect/fleet/fleet_cache.hpp"
#include "inspect/fleet/fleet_snapshot.hpp"

namespace inspect {

struct ServerHistory {
  FleetSnapshot latest;              // the newest snapshot, whatever the window
  std::vector<HistoryPoint> points;  // the snapshots in the window, oldest first
};

struct Fleet {
  std::vector<ServerHistory> servers;      // by host, then by port
  std::vector<UnreadableFile> unreadable;  // by path, with the search's own first
  size_t snapshots = 0;                    // read
  size_t fromCache = 0;                    // of those, taken from the cache
};

struct FleetWindow {
  int64_t since;      // seconds since 1970: older snapshots stay out of the history
  std::string today;  // YYYY-MM-DD, for the acknowledgements of the configuration
};

// Reads a server's newest snapshot again, whole, and hands it with its
// review to use: the machine formats write all of it, which a fleet
// does not keep. False when the file cannot be read any more.
using WithNewest = std::function<bool(const FleetSnapshot& newest, const std::function<void(const Document&, const Review&)>& use)>;

// Gathers snapshots into servers. Snapshots of one identity are one server.
// A snapshot whose identity lacks some of port, data directory and cluster
// name (settings not collected, or hidden from its role) joins a server
// that knows all it knows and more, with the same values, when exactly one
// such server is left once those have joined theirs; otherwise it is a
// server of its own, for guessing between two would mix their histories.
// Before that, one running server reached by a host of the collector's
// machine and by another host becomes one identity (see
// sameRunningServer).
// add may be called from several threads at once, in any order: the fleet
// depends only on what was added.
class FleetBuilder {
 public:
  explicit FleetBuilder(int64_t since);  // older snapshots stay out of the history
  FleetBuilder(FleetBuilder&&) noexcept;
  ~FleetBuilder();

  void add(FleetSnapshot s);
  // Many at once, for one thread among many: one turn at the lock.
  void add(std::vector<FleetSnapshot>&& batch);
  void unreadable(UnreadableFile file);
  // The servers grouped and sorted; searchErrors come first in unreadable.
  Fleet finish(std::vector<UnreadableFile> searchErrors = {}) &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What the machine formats of a fleet read of each server's newest
// snapshot beyond its summary: the file read again, one at a time, and
// reviewed with config as of today (YYYY-MM-DD).
WithNewest rereadNewest(const Config& config, std::string today);

// Reads every file on `threads` threads (at least one). A file that cannot
// be read, or whose time cannot be, is listed as unreadable; the others go on.
// With a cache, a file it holds is not read again, the others are kept in
// it, and entries of files gone are pruned; the fleet is the same.
Fleet readFleet(const SnapshotFiles& files, const Config& config, const FleetWindow& window, unsigned threads,
                const FleetCache* cache = nullptr);

}  // namespace inspect
