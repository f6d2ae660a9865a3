// SPDX-License-Identifier: Apache-2.0
#include "inspect/prometheus_report.hpp"

#include <cstdio>
#include <initializer_list>
#include <set>
#include <string_view>
#include <utility>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "inspect/check_rows.hpp"
#include "inspect/numbers.hpp"
#include "inspect/timestamps.hpp"

namespace inspect {
namespace {

using checks::Id;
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

// Gauges, one family after another, each series with the host's label.
class Exposition {
 public:
  explicit Exposition(std::string_view host) : host_(labelValue(host)) {}

  // Starts a family; its HELP and TYPE lines come with its first series.
  void family(std::string_view name, std::string_view help) {
    name_ = name;
    help_ = help;
    series_.clear();
  }

  // A series of the current family. A repeat of one (a name the snapshot
  // holds twice) is left out: its first value stands.
  void sample(Labels labels, const std::string& value) {
    std::string series = std::string(name_) + "{host=\"" + host_ + "\"";
    for (const auto& [name, text] : labels) series += "," + std::string(name) + "=\"" + labelValue(text) + "\"";
    series += "}";
    if (!series_.insert(series).second) return;
    if (series_.size() == 1) {
      out_ += "# HELP " + std::string(name_) + " " + std::string(help_) + "\n# TYPE " + std::string(name_) + " gauge\n";
    }
    out_ += series + " " + value + "\n";
  }
  void sample(Labels labels, int64_t value) { sample(labels, std::to_string(value)); }
  // An integer cell of the snapshot; a cell that holds none gives no series.
  void sample(Labels labels, std::optional<int64_t> value) {
    if (value) sample(labels, *value);
  }

  std::string text() && { return std::move(out_); }

 private:
  std::string host_;
  std::string_view name_, help_;
  std::set<std::string> series_;
  std::string out_;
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

void snapshotTime(Exposition& m, const Document& d, int64_t now) {
  auto collected = parseTimestamp(d.collectedAt);
  if (!collected) return;
  m.family("brivane_ostrel_snapshot_timestamp_seconds", "When the snapshot was collected, in seconds since 1970.");
  m.sample({}, *collected);
  m.family("brivane_ostrel_snapshot_age_seconds", "How old the snapshot was when these metrics were written.");
  m.sample({}, now - *collected);
}

void cluster(Exposition& m, const Document& d) {
  if (auto t = rowsOf<Id::Wraparound>(d.cluster)) {
    m.family("brivane_ostrel_database_xid_age_transactions",
             "Age of the database's oldest unfrozen transaction ID, age(datfrozenxid); writes stop near 2^31.");
    for (size_t r = 0; r < t->size(); ++r) m.sample({{"database", t->text(r, "datname")}}, t->integer(r, "xid_age"));
  }
  if (auto t = rowsOf<Id::Connections>(d.cluster)) {
    m.family("brivane_ostrel_connections_used_ratio",
             "Connections in use over those ordinary roles may open (max_connections less the reserved ones).");
    for (size_t r = 0; r < t->size(); ++r) {
      auto total = t->integer(r, "total"), max = t->integer(r, "max_conn"), reserved = t->integer(r, "reserved");
      if (!total || !max || !reserved || *reserved < 0 || *reserved >= *max) continue;
      m.sample({}, sampleValue(static_cast<double>(*total) / static_cast<double>(*max - *reserved)));
    }
  }
  if (auto t = rowsOf<Id::ReplPrimary>(d.cluster)) {
    m.family("brivane_ostrel_replication_lag_bytes", "WAL the standby or backup has yet to replay, by its connection.");
    for (size_t r = 0; r < t->size(); ++r) {
      m.sample({{"application_name", t->text(r, "application_name")}, {"client", t->text(r, "client")}},
               t->integer(r, "lag_bytes"));
    }
    m.family("brivane_ostrel_replication_lag_seconds", "The standby's replay lag as the primary measures it, by its connection.");
    for (size_t r = 0; r < t->size(); ++r) {
      m.sample({{"application_name", t->text(r, "application_name")}, {"client", t->text(r, "client")}},
               t->integer(r, "lag_s"));
    }
  }
  if (auto t = rowsOf<Id::ReplStandby>(d.cluster)) {
    m.family("brivane_ostrel_standby_replay_lag_seconds",
             "On a standby, the time since the commit of the last transaction it replayed.");
    for (size_t r = 0; r < t->size(); ++r) m.sample({}, t->integer(r, "lag_s"));
  }
  if (auto t = rowsOf<Id::Slots>(d.cluster)) {
    m.family("brivane_ostrel_slot_retained_wal_bytes", "WAL that the replication slot keeps on the server.");
    for (size_t r = 0; r < t->size(); ++r) m.sample({{"slot", t->text(r, "slot_name")}}, t->integer(r, "retained_bytes"));
  }
}

void databaseSizes(Exposition& m, const Document& d) {
  m.family("brivane_ostrel_database_size_bytes", "The database's size on disk, as pg_size_pretty rounded it.");
  for (const DatabaseSection& db : d.databases) {
    auto t = rowsOf<Id::InvDb>(db.results);
    if (t && t->size() > 0) m.sample({{"database", db.name}}, parsePrettySize(t->text(0, "size")));
  }
}

}  // namespace

std::string renderPrometheus(const Document& d, const Review& r, int64_t now) {
  Exposition m(d.host);
  findings(m, r);
  snapshotTime(m, d, now);
  cluster(m, d);
  databaseSizes(m, d);
  return std::move(m).text();
}

}  // namespace inspect
