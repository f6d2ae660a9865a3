// SPDX-License-Identifier: Apache-2.0
#include "inspect/machine/prometheus_report.hpp"

#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <algorithm>
#include <vector>
#include <string_view>
#include <utility>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "inspect/facts/server_identity.hpp"
#include "inspect/facts/snapshot_facts.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/facts/timestamps.hpp"

namespace inspect {
namespace {

using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// A label's value as the format writes it: backslash, double quote and line
// feed escaped, invalid UTF-8 as U+FFFD (the format is UTF-8).
std::string labelValue(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    base::DecodedRune d = base::decodeRune(s);
    if (d.rune == '\\') {
      out += "\\\\";
    } else if (d.rune == '"') {
      out += "\\\"";
    } else if (d.rune == '\n') {
      out += "\\n";
    } else if (d.valid) {
      out.append(s.substr(0, d.size));
    } else {
      base::appendRune(out, base::kReplacementChar);
    }
    s.remove_prefix(d.size);
  }
  return out;
}

std::string sampleValue(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Gauges by family, each family's series together under its HELP and TYPE
// lines whatever order they come in, each series with the labels of its
// server first. A family is handed on to the page once no more series can
// join it: at once when the next family begins where each comes once (one
// snapshot), and at the end where every server adds to each (a fleet), which
// holds the families' lines until then, though never a second whole copy.
class Exposition {
 public:
  enum class Families { ComeOnce, Recur };
  Exposition(const PageSink& sink, Families families) : page_(sink), once_(families == Families::ComeOnce) {}
  Exposition(const Exposition&) = delete;
  Exposition& operator=(const Exposition&) = delete;

  // The series that follow are of this server: its host, its port and
  // cluster name where known, and in a fleet its data directory where that
  // alone tells it from another server.
  void server(std::string_view host, const std::optional<std::string>& port = std::nullopt,
              const std::optional<std::string>& clusterName = std::nullopt,
              const std::optional<std::string>& dataDirectory = std::nullopt) {
    labels_ = "host=\"" + labelValue(host) + "\"";
    if (port) labels_ += ",port=\"" + labelValue(*port) + "\"";
    if (clusterName) labels_ += ",cluster_name=\"" + labelValue(*clusterName) + "\"";
    if (dataDirectory) labels_ += ",data_directory=\"" + labelValue(*dataDirectory) + "\"";
  }
  // The series that follow are the fleet's own: no server's labels.
  void fleet() { labels_.clear(); }

  // Starts or continues a family; its HELP and TYPE lines come with its
  // first series.
  void family(std::string_view name, std::string_view help) {
    if (once_) handOn();
    auto it = std::find_if(families_.begin(), families_.end(), [&](const Family& f) { return f.name == name; });
    if (it == families_.end()) it = families_.insert(families_.end(), Family{name, help, {}, {}, {}});
    current_ = static_cast<size_t>(it - families_.begin());
  }

  // A series of the current family. A repeat of one (a name the snapshot
  // holds twice, two servers no label tells apart) cannot be written twice:
  // its first value stands, and a comment after the family names the one
  // left out, so that nothing goes missing without a word.
  void sample(Labels labels, const std::string& value) {
    Family& f = families_[current_];
    std::string inner = labels_;
    for (const auto& [name, text] : labels) {
      inner += (inner.empty() ? "" : ",") + std::string(name) + "=\"" + labelValue(text) + "\"";
    }
    std::string series = std::string(f.name) + (inner.empty() ? "" : "{" + inner + "}");
    if (!f.series.insert(series).second) {
      f.repeats += "# left out, a repeat of a series above: " + series + " " + value + "\n";
      return;
    }
    f.lines += series + " " + value + "\n";
  }
  void sample(Labels labels, int64_t value) { sample(labels, std::to_string(value)); }
  // An integer cell of the snapshot; a cell that holds none gives no series.
  void sample(Labels labels, std::optional<int64_t> value) {
    if (value) sample(labels, *value);
  }

  // Hands on what is left, at the exposition's end.
  void finish() {
    handOn();
    page_.finish();
  }

 private:
  struct Family {
    std::string_view name, help;
    std::set<std::string> series;
    std::string lines;
    std::string repeats;  // comments on the series left out
  };

  // Every family held, each let go as soon as it is on the page.
  void handOn() {
    for (Family& f : families_) {
      if (f.lines.empty()) continue;
      std::string name(f.name);
      page_.text() += "# HELP " + name + " " + std::string(f.help) + "\n# TYPE " + name + " gauge\n";
      page_.write(f.lines);
      page_.write(f.repeats);
      f = Family{};
    }
    families_.clear();
  }

  PageOut page_;
  bool once_;
  std::string labels_;
  std::vector<Family> families_;
  size_t current_ = 0;
};

void findings(Exposition& m, const Review& r) {
  m.family("brivane_ostrel_findings",
           "Findings by grade, after acknowledgements; a finding is one check at one grade over every database.");
  for (size_t s = 0; s < kSeverities; ++s) {
    m.sample({{"grade", severityName(static_cast<Severity>(s))}}, static_cast<int64_t>(r.counts[s]));
  }
  m.family("brivane_ostrel_finding_rows", "Rows that each finding flags, by check and grade.");
  for (const Finding& f : r.findings) {
    m.sample({{"check", f.rule->name()}, {"grade", severityName(f.severity)}}, static_cast<int64_t>(f.rows.size()));
  }
  m.family("brivane_ostrel_hidden_rows", "Flagged rows that an acknowledgement of the configuration hides.");
  m.sample({}, static_cast<int64_t>(r.hidden.size()));
  m.family("brivane_ostrel_not_collected", "Checks and databases the snapshot holds no result for.");
  m.sample({}, static_cast<int64_t>(r.gaps.size()));
}

// When the snapshot was collected; its age is time() minus this, which
// keeps growing when collection stops (an age written with the file would
// freeze exactly then).
void snapshotTime(Exposition& m, const Document& d) {
  auto collected = parseTimestamp(d.collectedAt);
  if (!collected) return;
  m.family("brivane_ostrel_snapshot_timestamp_seconds", "When the snapshot was collected, in seconds since 1970.");
  m.sample({}, *collected);
}

// What the server is, as one series of value 1 to join on.
void info(Exposition& m, const Document& d) {
  m.family("brivane_ostrel_info", "The server's version and role, and the collector that read it; always 1.");
  m.sample({{"server_version", d.meta.serverVersion},
            {"role", d.meta.inRecovery ? "standby" : "primary"},
            {"collector", d.collector}},
           int64_t{1});
}

// A client address as pg_stat_replication's client_addr::text writes it,
// with the mask of a single host (/32, /128) that says nothing.
std::string_view clientAddress(std::string_view client) {
  for (std::string_view mask : {"/32", "/128"}) {
    if (client.ends_with(mask)) return client.substr(0, client.size() - mask.size());
  }
  return client;
}

void cluster(Exposition& m, const SnapshotFacts& f) {
  if (f.xidAges) {
    m.family("brivane_ostrel_database_xid_age_transactions",
             "Age of the database's oldest unfrozen transaction ID, age(datfrozenxid); writes stop near 2^31.");
    for (const XidAge& x : *f.xidAges) m.sample({{"database", x.database}}, x.age);
  }
  if (f.connections) {
    m.family("brivane_ostrel_connections_used_ratio",
             "Connections in use over those ordinary roles may open (max_connections less the reserved ones).");
    for (const ConnectionCounts& c : *f.connections) {
      auto usable = usableConnections(c.max, c.reserved);
      if (!c.total || !usable) continue;
      m.sample({}, sampleValue(static_cast<double>(*c.total) / static_cast<double>(*usable)));
    }
  }
  if (f.senders) {
    m.family("brivane_ostrel_replication_lag_bytes", "WAL the standby or backup has yet to replay, by its connection.");
    for (const Sender& s : *f.senders) {
      m.sample({{"application_name", s.applicationName}, {"client", clientAddress(s.client)}}, s.lagBytes);
    }
    m.family("brivane_ostrel_replication_lag_seconds", "The standby's replay lag as the primary measures it, by its connection.");
    for (const Sender& s : *f.senders) {
      m.sample({{"application_name", s.applicationName}, {"client", clientAddress(s.client)}}, s.lagSeconds);
    }
  }
  if (f.standbyLags) {
    m.family("brivane_ostrel_standby_replay_lag_seconds",
             "On a standby, the time since the commit of the last transaction it replayed.");
    for (std::optional<int64_t> lag : *f.standbyLags) m.sample({}, lag);
  }
  if (f.slots) {
    m.family("brivane_ostrel_slot_retained_wal_bytes", "WAL that the replication slot keeps on the server.");
    for (const SlotWal& slot : *f.slots) m.sample({{"slot", slot.slot}}, slot.retainedBytes);
    m.family("brivane_ostrel_slot_active", "1 while a consumer uses the replication slot, 0 for an abandoned one.");
    for (const SlotWal& slot : *f.slots) {
      if (slot.active) m.sample({{"slot", slot.slot}}, int64_t{*slot.active});
    }
  }
}

void databaseSizes(Exposition& m, const Document& d, const SnapshotFacts& f) {
  m.family("brivane_ostrel_database_size_bytes", "The database's size on disk, as pg_size_pretty rounded it.");
  for (size_t i = 0; i < d.databases.size(); ++i) {
    if (const auto& inv = f.databases[i].inventory) m.sample({{"database", d.databases[i].name}}, inv->bytes);
  }
}

// Every metric of one snapshot.
void snapshotMetrics(Exposition& m, const Document& d, const Review& r) {
  info(m, d);
  findings(m, r);
  snapshotTime(m, d);
  SnapshotFacts facts = factsOf(d);
  cluster(m, facts);
  databaseSizes(m, d, facts);
}

// The labels of each server of a fleet, by its place in status.servers: its
// host, port and cluster name where known, as for one snapshot, and the
// data directory where those do not tell two servers apart. An empty value
// is no label (the format reads them alike), so neither tells servers apart.
std::vector<std::optional<std::string>> fleetDataDirectories(const FleetStatus& status) {
  auto value = [](const std::optional<std::string>& v) { return v.value_or(""); };
  auto keyOf = [&](const ServerIdentity& id) {
    std::string host = std::to_string(id.host.size()) + ":" + id.host, port = value(id.port);
    return host + std::to_string(port.size()) + ":" + port + value(id.clusterName);
  };
  std::map<std::string, size_t> shown;
  for (const ServerStatus& s : status.servers) ++shown[keyOf(s.server->latest.identity)];
  std::vector<std::optional<std::string>> out(status.servers.size());
  for (size_t i = 0; i < status.servers.size(); ++i) {
    const ServerIdentity& id = status.servers[i].server->latest.identity;
    if (shown[keyOf(id)] > 1 && id.dataDirectory && !id.dataDirectory->empty()) out[i] = id.dataDirectory;
  }
  return out;
}

// The labels every series of a server starts with, in either form.
void serverLabels(Exposition& m, const ServerIdentity& id, const std::optional<std::string>& dataDirectory = std::nullopt) {
  m.server(id.host, id.port, id.clusterName && !id.clusterName->empty() ? id.clusterName : std::nullopt, dataDirectory);
}

}  // namespace

void writePrometheus(const Document& d, const Review& r, const PageSink& sink) {
  Exposition m(sink, Exposition::Families::ComeOnce);
  serverLabels(m, identityOf(d));
  snapshotMetrics(m, d, r);
  m.finish();
}

std::string renderPrometheus(const Document& d, const Review& r) {
  return wholePage([&](const PageSink& sink) { writePrometheus(d, r, sink); });
}

void writeFleetPrometheus(const Fleet& fleet, const FleetStatus& status, const WithNewest& withNewest, const PageSink& sink) {
  std::vector<std::optional<std::string>> dataDirectories = fleetDataDirectories(status);
  Exposition m(sink, Exposition::Families::Recur);
  m.fleet();
  m.family("brivane_ostrel_fleet_servers", "Servers the fleet's snapshots name.");
  m.sample({}, static_cast<int64_t>(fleet.servers.size()));
  m.family("brivane_ostrel_fleet_unreadable_files", "Snapshot files of the fleet that could not be read.");
  m.sample({}, static_cast<int64_t>(fleet.unreadable.size()));
  for (size_t i = 0; i < status.servers.size(); ++i) {
    const ServerStatus& s = status.servers[i];
    const FleetSnapshot& newest = s.server->latest;
    serverLabels(m, newest.identity, dataDirectories[i]);
    m.family("brivane_ostrel_snapshot_stale", "1 when the newest snapshot is older than -max-age: its collection stopped.");
    m.sample({}, int64_t{s.stale});
    withNewest(newest, [&](const Document& d, const Review& r) { snapshotMetrics(m, d, r); });
  }
  m.finish();
}

std::string renderFleetPrometheus(const Fleet& fleet, const FleetStatus& status, const WithNewest& withNewest) {
  return wholePage([&](const PageSink& sink) { writeFleetPrometheus(fleet, status, withNewest, sink); });
}

}  // namespace inspect
