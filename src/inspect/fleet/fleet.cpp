// SPDX-License-Identifier: Apache-2.0
#include "inspect/fleet/fleet.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "base/quote.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/read/snapshot_file.hpp"

namespace inspect {
namespace {

// The parts of an identity beside the host, as bits of a mask. The host is
// always compared, as sameServer does: an empty one is a host of its own.
constexpr unsigned kPort = 1, kDataDirectory = 2, kClusterName = 4, kEveryPart = 7;

const std::optional<std::string>& part(const ServerIdentity& id, unsigned bit) {
  return bit == kPort ? id.port : bit == kDataDirectory ? id.dataDirectory : id.clusterName;
}

unsigned knownParts(const ServerIdentity& id) {
  unsigned mask = 0;
  for (unsigned bit : {kPort, kDataDirectory, kClusterName}) {
    if (part(id, bit)) mask |= bit;
  }
  return mask;
}

// The host and the parts in mask (which id knows), as one text: each with
// its length, so that no two identities share a key.
std::string identityKey(const ServerIdentity& id, unsigned mask) {
  std::string key(1, static_cast<char>('0' + mask));
  auto add = [&](std::string_view v) {
    key += std::to_string(v.size());
    key += ':';
    key += v;
  };
  add(id.host);
  for (unsigned bit : {kPort, kDataDirectory, kClusterName}) {
    if (mask & bit) add(*part(id, bit));
  }
  return key;
}

// Newer by time, and between two of one time the later file name, so that
// the choice does not depend on the order the files were read in.
bool newer(const FleetSnapshot& a, const FleetSnapshot& b) {
  return a.takenAt > b.takenAt || (a.takenAt == b.takenAt && a.label > b.label);
}

// The snapshots of one identity exactly.
struct Group {
  std::optional<FleetSnapshot> latest;
  std::vector<HistoryPoint> points;
  std::set<std::string> starts;  // of the server, by its snapshots

  void take(Group&& other) {
    std::move(other.points.begin(), other.points.end(), std::back_inserter(points));
    starts.merge(other.starts);
    if (!latest || newer(*other.latest, *latest)) latest = std::move(other.latest);
  }
};

// How much a host of the collector's machine tells a reader: localhost,
// then a loopback address, a socket directory, nothing.
int descriptiveness(const std::string& host) {
  if (host.empty()) return 0;
  if (host.starts_with('/') || host.starts_with('@')) return 1;
  return host.find_first_not_of("0123456789.:") == std::string::npos ? 2 : 3;
}

// Groups joined by union, by their index.
struct Joined {
  std::vector<size_t> parent;
  size_t find(size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
};

// One server however it was reached: a group whose host names the
// collector's machine (localhost, 127.0.0.1, its socket) and a group that
// shares a running server with it (port, data directory and start: see
// sameRunningServer) are one. Such groups take one host, the one other
// name they share where there is exactly one (the machine's own name,
// which the collector records through a socket), else the most telling of
// their machine's hosts, and are merged by their new identity. Linear: one
// look-up for each start of each group.
void joinRunningServers(std::unordered_map<std::string, Group>& groups, std::string (*keyOf)(const ServerIdentity&)) {
  // Pointers, for they stay valid while the map changes, as iterators do not.
  std::vector<std::pair<const std::string*, Group*>> all;
  for (auto& [key, g] : groups) all.emplace_back(&key, &g);
  Joined joined{std::vector<size_t>(all.size())};
  for (size_t i = 0; i < all.size(); ++i) joined.parent[i] = i;
  std::unordered_map<std::string, size_t> byRun;
  for (size_t i = 0; i < all.size(); ++i) {
    const ServerIdentity& id = all[i].second->latest->identity;
    if (!id.port || !id.dataDirectory) continue;
    for (const std::string& start : all[i].second->starts) {
      std::string run = std::to_string(id.port->size()) + ":" + *id.port + std::to_string(id.dataDirectory->size()) + ":" +
                        *id.dataDirectory + start;
      auto [it, fresh] = byRun.try_emplace(std::move(run), i);
      if (!fresh) joined.parent[joined.find(i)] = joined.find(it->second);
    }
  }
  struct Hosts {
    std::set<std::string> named;  // hosts that are no machine's own
    std::optional<std::string> local;
  };
  std::unordered_map<size_t, Hosts> byRoot;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& host = all[i].second->latest->identity.host;
    Hosts& h = byRoot[joined.find(i)];
    if (!machineRelative(host)) {
      h.named.insert(host);
    } else if (!h.local || descriptiveness(host) > descriptiveness(*h.local) ||
               (descriptiveness(host) == descriptiveness(*h.local) && host < *h.local)) {
      h.local = host;
    }
  }
  for (size_t i = 0; i < all.size(); ++i) {
    const Hosts& h = byRoot[joined.find(i)];
    Group& g = *all[i].second;
    if (!machineRelative(g.latest->identity.host) || h.named.size() > 1) continue;
    std::string host = h.named.empty() ? *h.local : *h.named.begin();
    if (host == g.latest->identity.host) continue;
    // The group it joins has that host already, and moves no more.
    g.latest->identity.host = std::move(host);
    std::string key = keyOf(g.latest->identity);
    Group moved = std::move(g);
    groups.erase(std::string(*all[i].first));
    groups[std::move(key)].take(std::move(moved));
  }
}

}  // namespace

// Snapshots of one identity exactly are merged as they come, for only the
// newest summary of each is kept; the merge gives the same whatever the
// order (newest by time and name, points sorted at the end). What depends
// on other identities, where a snapshot that lacks parts goes, waits for
// finish, when every snapshot is in.
struct FleetBuilder::State {
  int64_t since;
  std::mutex mutex;
  std::unordered_map<std::string, Group> groups;  // by identityKey of every part known
  std::vector<UnreadableFile> unreadable;
  size_t snapshots = 0;

  void take(std::string key, FleetSnapshot s);  // under the mutex
};

FleetBuilder::FleetBuilder(int64_t since) : state_(std::make_unique<State>()) { state_->since = since; }
FleetBuilder::FleetBuilder(FleetBuilder&&) noexcept = default;
FleetBuilder::~FleetBuilder() = default;

void FleetBuilder::add(FleetSnapshot s) {
  std::vector<FleetSnapshot> one;
  one.push_back(std::move(s));
  add(std::move(one));
}

void FleetBuilder::add(std::vector<FleetSnapshot>&& batch) {
  std::vector<std::string> keys;
  for (const FleetSnapshot& s : batch) keys.push_back(identityKey(s.identity, knownParts(s.identity)));
  std::lock_guard lock(state_->mutex);
  for (size_t i = 0; i < batch.size(); ++i) state_->take(std::move(keys[i]), std::move(batch[i]));
}

void FleetBuilder::State::take(std::string key, FleetSnapshot s) {
  ++snapshots;
  Group& g = groups[std::move(key)];
  if (s.takenAt >= since) g.points.push_back(s.point);
  if (!s.identity.started.empty()) g.starts.insert(s.identity.started);
  if (!g.latest || newer(s, *g.latest)) g.latest = std::move(s);
}

void FleetBuilder::unreadable(UnreadableFile file) {
  std::lock_guard lock(state_->mutex);
  state_->unreadable.push_back(std::move(file));
}

Fleet FleetBuilder::finish(std::vector<UnreadableFile> searchErrors) && {
  State& st = *state_;
  joinRunningServers(st.groups, [](const ServerIdentity& id) { return identityKey(id, knownParts(id)); });
  // The groups with most parts known first: a group's candidates know
  // more, so they have found their servers before it looks for its own.
  struct Entry {
    Group* group;
    unsigned known;
  };
  std::vector<Entry> groups;
  groups.reserve(st.groups.size());
  std::array<std::vector<Entry>, 4> byParts;
  unsigned wanted = 0;  // bit m: some group knows exactly the parts of mask m, not all of them
  for (auto& [key, g] : st.groups) {
    unsigned known = knownParts(g.latest->identity);
    byParts[static_cast<size_t>(std::popcount(known))].push_back({&g, known});
    if (known != kEveryPart) wanted |= 1u << known;
  }
  for (auto it = byParts.rbegin(); it != byParts.rend(); ++it) groups.insert(groups.end(), it->begin(), it->end());

  // For each incomplete group's mask, the groups that know those parts and
  // more, by their values: a group's candidates are one look-up away, and a
  // group is filed under at most seven keys, so all of this is linear.
  std::unordered_map<std::string, std::vector<size_t>> knowingMore;
  for (size_t i = 0; wanted != 0 && i < groups.size(); ++i) {
    for (unsigned m = 0; m < kEveryPart; ++m) {
      if ((wanted & (1u << m)) && (m & groups[i].known) == m && m != groups[i].known) {
        knowingMore[identityKey(groups[i].group->latest->identity, m)].push_back(i);
      }
    }
  }
  std::vector<size_t> root(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    root[i] = i;
    if (groups[i].known == kEveryPart) continue;
    auto it = knowingMore.find(identityKey(groups[i].group->latest->identity, groups[i].known));
    if (it == knowingMore.end()) continue;
    size_t only = root[it->second.front()];
    bool several = std::any_of(it->second.begin(), it->second.end(), [&](size_t c) { return root[c] != only; });
    if (!several) root[i] = only;
  }

  // The servers by host, then port, …, each named by the identity that
  // told it apart (no two servers have one), with the newest snapshot of
  // all its groups and every point.
  std::vector<size_t> roots;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (root[i] == i) roots.push_back(i);
  }
  std::sort(roots.begin(), roots.end(), [&](size_t a, size_t b) {
    const ServerIdentity &x = groups[a].group->latest->identity, &y = groups[b].group->latest->identity;
    return std::tie(x.host, x.port, x.clusterName, x.dataDirectory) < std::tie(y.host, y.port, y.clusterName, y.dataDirectory);
  });
  Fleet fleet;
  fleet.snapshots = st.snapshots;
  fleet.servers.resize(roots.size());
  std::vector<size_t> serverOf(groups.size());
  for (size_t s = 0; s < roots.size(); ++s) {
    serverOf[roots[s]] = s;
    fleet.servers[s].latest = std::move(*groups[roots[s]].group->latest);
    fleet.servers[s].points = std::move(groups[roots[s]].group->points);
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    if (root[i] == i) continue;
    size_t s = serverOf[root[i]];
    Group& g = *groups[i].group;
    std::move(g.points.begin(), g.points.end(), std::back_inserter(fleet.servers[s].points));
    FleetSnapshot& latest = fleet.servers[s].latest;
    if (newer(*g.latest, latest)) {
      ServerIdentity id = std::move(latest.identity);
      latest = std::move(*g.latest);
      latest.identity = std::move(id);
    }
  }
  for (ServerHistory& server : fleet.servers) std::sort(server.points.begin(), server.points.end());
  std::sort(st.unreadable.begin(), st.unreadable.end(),
            [](const UnreadableFile& a, const UnreadableFile& b) { return a.path < b.path; });
  searchErrors.insert(searchErrors.end(), st.unreadable.begin(), st.unreadable.end());
  fleet.unreadable = std::move(searchErrors);
  return fleet;
}

namespace {

// What the fleet keeps of the file; its document is let go on the way out.
// Running out of memory on one file (a huge one, or many read at once) is
// that file's failure alone: its memory is given back as the exception
// unwinds.
base::Expected<FleetSnapshot> readFleetSnapshot(const std::string& path, const Config& config, const FleetWindow& window) {
  try {
    auto doc = readSnapshotFile(path);
    if (!doc) return base::fail(doc.error());
    Summary s = summarize(*doc, review(*doc, config, window.today), path);
    if (!s.takenAt) return base::fail(path + ": collected_at is no time: " + base::quoteShort(s.collectedAt));
    return fleetSnapshot(s);
  } catch (const std::bad_alloc&) {
    return base::fail(path + ": out of memory while reading");
  } catch (const std::length_error&) {
    return base::fail(path + ": out of memory while reading");
  }
}

}  // namespace

WithNewest rereadNewest(const Config& config, std::string today) {
  return [&config, today = std::move(today)](const FleetSnapshot& newest, const std::function<void(const Document&, const Review&)>& use) {
    auto doc = readSnapshotFile(newest.label);
    if (!doc) return false;
    use(*doc, review(*doc, config, today));
    return true;
  };
}

Fleet readFleet(const SnapshotFiles& files, const Config& config, const FleetWindow& window, unsigned threads,
                const FleetCache* cache) {
  FleetBuilder builder(window.since);
  std::atomic<size_t> next{0}, fromCache{0};
  auto work = [&] {
    // What the cache gives comes fast: handed on in batches, so that the
    // threads do not queue for the builder's lock.
    std::vector<FleetSnapshot> kept;
    for (size_t i = next++; i < files.files.size(); i = next++) {
      const std::string& path = files.files[i];
      auto key = cache ? FleetCache::keyOf(path) : std::nullopt;
      if (auto entry = key ? cache->find(path, *key) : std::nullopt) {
        kept.push_back(std::move(*entry));
        ++fromCache;
        if (kept.size() == 64) builder.add(std::exchange(kept, {}));
        continue;
      }
      auto s = readFleetSnapshot(path, config, window);
      if (!s) {
        builder.unreadable({path, s.error().text()});
        continue;
      }
      // Kept only when the file did not change while it was read.
      if (key && FleetCache::keyOf(path) == key) cache->store(path, *key, *s);
      builder.add(std::move(*s));
    }
    builder.add(std::move(kept));
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < std::max(threads, 1u); ++t) pool.emplace_back(work);
  work();
  pool.clear();  // joins
  if (cache) cache->prune(files.files);
  Fleet fleet = std::move(builder).finish(files.unreadable);
  fleet.fromCache = fromCache;
  return fleet;
}

}  // namespace inspect
