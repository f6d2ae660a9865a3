// SPDX-License-Identifier: Apache-2.0
#include "inspect/facts/summary.hpp"

#include <algorithm>
#include <map>

#include "base/number.hpp"
#include "inspect/facts/snapshot_facts.hpp"
#include "inspect/read/check_rows.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/facts/timestamps.hpp"

namespace inspect {
namespace {

using checks::Id;

// The columns of dbstats in the order of Counter.
constexpr checks::Column<Id::DbStats> kCounterColumns[kCounters] = {
    "xact_commit", "xact_rollback", "blks_hit", "blks_read", "deadlocks", "temp_files", "temp_bytes"};

std::string within(std::string_view database, std::string_view name) {
  return std::string(database) + "." + std::string(name);
}

// A setting's value with its unit as pg_settings gives it: "4096 kB", and
// "16384 × 8kB" for a unit that is a multiple.
std::string settingText(std::string_view value, std::string_view unit) {
  if (unit.empty()) return std::string(value);
  bool multiple = unit.front() >= '0' && unit.front() <= '9';
  return std::string(value) + (multiple ? " \u00d7 " : " ") + std::string(unit);
}

void addFindings(Summary& s, const Document& doc, const Review& review) {
  for (const Finding& f : review.findings) {
    for (const FlaggedRow& row : f.rows) {
      s.findings.push_back({f.rule->id, row.database ? row.database->name : "", std::string(row.object()), f.severity, std::string(row.note())});
    }
  }
  auto collected = [&](const CheckResults& results, const std::string& database) {
    for (const CheckResult& c : results) {
      if (c.check && c.table && !c.error) s.collected.insert({database, *c.check});
    }
  };
  collected(doc.cluster, "");
  for (const DatabaseSection& db : doc.databases) collected(db.results, db.name);
}

void addServer(Summary& s, const Document& doc) {
  if (auto info = rowsOf<Id::ServerInfo>(doc.cluster); info && info->size() > 0) s.started = info->text(0, "started");
  if (auto rows = rowsOf<Id::Settings>(doc.cluster)) {
    for (size_t r = 0; r < rows->size(); ++r) {
      std::string_view name = rows->text(r, "name"), value = rows->text(r, "setting");
      s.settings.push_back({std::string(name), settingText(value, rows->text(r, "unit")), std::string(rows->text(r, "source"))});
      if (name == "autovacuum_freeze_max_age") s.freezeMaxAge = base::parseInt64(value);
    }
    std::sort(s.settings.begin(), s.settings.end(), [](const SettingValue& a, const SettingValue& b) { return a.name < b.name; });
  }
  if (auto rows = rowsOf<Id::Connections>(doc.cluster); rows && rows->size() > 0) s.connectionsInUse = rows->integer(0, "total");
  if (auto rows = rowsOf<Id::Wraparound>(doc.cluster)) {
    for (size_t r = 0; r < rows->size(); ++r) {
      if (auto age = rows->integer(r, "xid_age")) s.xidAges.push_back({std::string(rows->text(r, "datname")), *age});
    }
  }
}

void addCounters(Summary& s, const Document& doc) {
  if (auto rows = rowsOf<Id::DbStats>(doc.cluster)) {
    for (size_t r = 0; r < rows->size(); ++r) {
      DatabaseActivity& a = s.activity.emplace_back();
      a.database = rows->text(r, "datname");
      a.statsReset = rows->text(r, "stats_reset");
      for (size_t c = 0; c < kCounters; ++c) a.counters[c] = rows->integer(r, kCounterColumns[c]);
    }
  }
  if (auto rows = rowsOf<Id::Checkpoints>(doc.cluster); rows && rows->size() > 0) {
    s.checkpoints = CheckpointCounts{rows->integer(0, "timed"), rows->integer(0, "requested"), std::string(rows->text(0, "since"))};
  }
  if (auto rows = rowsOf<Id::Archiver>(doc.cluster); rows && rows->size() > 0) {
    s.archive = ArchiveCounts{rows->integer(0, "archived_count"), rows->integer(0, "failed_count")};
  }
  if (auto rows = rowsOf<Id::TopQueries>(doc.cluster)) {
    // One text may stand for several statements (of several users, or
    // texts that differ only beyond the collected length): their sum.
    std::map<std::pair<std::string_view, std::string_view>, StatementTotals> byText;
    for (size_t r = 0; r < rows->size(); ++r) {
      auto calls = rows->integer(r, "calls");
      auto total = parseNumber(rows->text(r, "total_ms"));
      if (!calls || !total || *calls < 0 || *total < 0) continue;  // not counts
      std::string_view db = rows->text(r, "db"), query = rows->text(r, "query");
      StatementTotals& t = byText[{db, query}];
      t.database = db;
      t.query = query;
      if (__builtin_add_overflow(t.calls, *calls, &t.calls)) t.calls = INT64_MAX;
      t.totalMs += *total;
    }
    s.statements.emplace();
    for (auto& [key, totals] : byText) s.statements->push_back(std::move(totals));
  }
}

void addDatabases(Summary& s, const Document& doc) {
  for (const DatabaseActivity& a : s.activity) s.databases.push_back(a.database);
  const SnapshotFacts facts = factsOf(doc);
  for (size_t d = 0; d < doc.databases.size(); ++d) {
    const DatabaseSection& db = doc.databases[d];
    const DatabaseFacts& f = facts.databases[d];
    s.databases.push_back(db.name);
    if (f.inventory && f.inventory->bytes) s.databaseSizes.push_back({db.name, *f.inventory->bytes});
    for (const TableSize& t : f.tables) {
      if (t.bytes) s.tableSizes.push_back({within(db.name, within(t.schema, t.table)), *t.bytes});
    }
    if (auto rows = rowsOf<Id::Sequences>(db.results)) {
      for (size_t r = 0; r < rows->size(); ++r) {
        auto last = rows->integer(r, "last_value"), max = rows->integer(r, "max_value");
        if (!last || !max || *max <= 0) continue;
        std::string_view type = rows->text(r, "column_type");
        auto column = integerTypeMax(type);
        bool byColumn = column && *column <= *max;
        s.sequences.push_back({within(db.name, rows->text(r, "sequence")), *last, byColumn ? *column : *max, byColumn,
                               std::string(type)});
      }
    }
  }
  std::sort(s.databases.begin(), s.databases.end());
  s.databases.erase(std::unique(s.databases.begin(), s.databases.end()), s.databases.end());
}

}  // namespace

Summary summarize(const Document& doc, const Review& review, std::string label) {
  Summary s;
  s.label = std::move(label);
  s.identity = identityOf(doc);
  s.collectedAt = doc.collectedAt;
  s.takenAt = parseTimestamp(doc.collectedAt);
  s.serverVersion = doc.meta.serverVersion;
  s.versionNum = doc.meta.versionNum;
  s.noQueryText = doc.noQueryText;
  addFindings(s, doc, review);
  addServer(s, doc);
  addCounters(s, doc);
  addDatabases(s, doc);
  return s;
}

}  // namespace inspect
