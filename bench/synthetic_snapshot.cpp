// SPDX-License-Identifier: Apache-2.0
#include "synthetic_snapshot.hpp"

#include "checks/catalogue.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

using Rows = std::vector<std::vector<pg::Value>>;

// One column's kind of value, as the checks return them.
enum class Kind { Name, Count, Bytes, Time, Flag, MaybeNull, Query };

struct Shape {
  const char* name;
  std::vector<std::pair<const char*, Kind>> cols;
  int rows;
};

std::string timestamp(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "2025-03-%02d %02d:%02d:%02d.%06d+00", 1 + i % 28, i % 24, i % 60, (i * 7) % 60,
                (i * 7919) % 1000000);
  return buf;
}

std::string query(int i) {
  return "SELECT o.id, o.total, c.name\n  FROM orders o\n  JOIN customers c ON c.id = o.customer_id\n WHERE o.total > $1 "
         "AND o.created_at < now() - interval '" +
         std::to_string(i % 30) + " days'\n   AND c.region <> 'eu' -- \"hot\" path\n ORDER BY o.total DESC\n LIMIT 100";
}

pg::Value value(Kind k, int db, int row, int col) {
  int i = db * 7919 + row * 31 + col;
  switch (k) {
    case Kind::Name: return "public.table_" + std::to_string(row) + (row % 5 == 0 ? "_partition_2024_q" + std::to_string(row % 4) : "");
    case Kind::Count: return std::to_string((i * 2654435761u) % 100000000u);
    case Kind::Bytes: return std::to_string(static_cast<int64_t>(i % 997) * 8192 * 1024 + i);
    case Kind::Time: return timestamp(i);
    case Kind::Flag: return std::string(i % 3 ? "f" : "t");
    case Kind::MaybeNull: return i % 4 ? pg::Value(std::to_string(i % 1000) + ".25") : std::nullopt;
    case Kind::Query: return query(i);
  }
  return std::nullopt;
}

pg::Result result(const Shape& s, int db) {
  pg::Result r;
  for (const auto& c : s.cols) r.cols.push_back(c.first);
  r.index = pg::makeIndex(r.cols);
  for (int row = 0; row < s.rows; ++row) {
    std::vector<pg::Value> vals;
    for (size_t col = 0; col < s.cols.size(); ++col) vals.push_back(value(s.cols[col].second, db, row, static_cast<int>(col)));
    r.rows.emplace_back(r.index, std::move(vals));
  }
  return r;
}

const std::vector<Shape>& databaseShapes() {
  using K = Kind;
  static const std::vector<Shape> shapes = {
      {"table_stats", {{"relname", K::Name}, {"n_live_tup", K::Count}, {"n_dead_tup", K::Count}, {"seq_scan", K::Count},
                       {"idx_scan", K::MaybeNull}, {"last_autovacuum", K::Time}, {"last_autoanalyze", K::Time}, {"size", K::Bytes}}, 500},
      {"index_usage", {{"index", K::Name}, {"table", K::Name}, {"idx_scan", K::Count}, {"size", K::Bytes}, {"unique", K::Flag}}, 600},
      {"bloat", {{"table", K::Name}, {"est_rows", K::Count}, {"bloat_bytes", K::Bytes}, {"ratio", K::MaybeNull}}, 300},
      {"no_pk", {{"schema", K::Name}, {"table", K::Name}, {"est_rows", K::Count}, {"size", K::Bytes}}, 40},
      {"dup_idx", {{"index_a", K::Name}, {"index_b", K::Name}, {"size", K::Bytes}}, 30},
      {"unused_idx", {{"index", K::Name}, {"scans", K::Count}, {"size", K::Bytes}}, 200},
      {"fk_no_idx", {{"table", K::Name}, {"constraint", K::Name}, {"cols", K::Name}}, 60},
      {"seq_heavy", {{"table", K::Name}, {"seq_scan", K::Count}, {"seq_tup_read", K::Count}, {"idx_scan", K::MaybeNull}}, 300},
      {"toast", {{"table", K::Name}, {"toast_bytes", K::Bytes}, {"heap_bytes", K::Bytes}}, 100},
      {"xid_age", {{"table", K::Name}, {"age", K::Count}, {"frozen", K::Flag}}, 400},
      {"cache_hit", {{"table", K::Name}, {"heap_blks_read", K::Count}, {"heap_blks_hit", K::Count}, {"ratio", K::MaybeNull}}, 400},
      {"inv_ext", {{"ext", K::Name}, {"version", K::MaybeNull}}, 8},
      {"seq_limits", {{"sequence", K::Name}, {"last_value", K::Count}, {"max_value", K::Count}, {"pct", K::MaybeNull}}, 50},
      {"invalid_idx", {{"index", K::Name}, {"valid", K::Flag}}, 5},
      {"pgss_schema", {{"nspname", K::Name}}, 1},
      {"matviews", {{"view", K::Name}, {"last_refresh", K::Time}, {"size", K::Bytes}}, 20},
  };
  return shapes;
}

const std::vector<Shape>& clusterShapes() {
  using K = Kind;
  static const std::vector<Shape> shapes = {
      {"settings", {{"name", K::Name}, {"setting", K::Count}, {"unit", K::MaybeNull}, {"source", K::Name}, {"boot_val", K::Count}}, 350},
      {"activity", {{"pid", K::Count}, {"state", K::Name}, {"xact_start", K::Time}, {"query", K::Query}}, 100},
      {"top_queries", {{"query", K::Query}, {"calls", K::Count}, {"total_ms", K::MaybeNull}, {"rows", K::Count}}, 200},
      {"replication", {{"client", K::Name}, {"state", K::Name}, {"lag_bytes", K::Bytes}}, 4},
      {"locks", {{"mode", K::Name}, {"granted", K::Flag}, {"count", K::Count}}, 30},
      {"databases", {{"datname", K::Name}, {"size", K::Bytes}, {"age", K::Count}}, 100},
      {"bgwriter", {{"checkpoints_timed", K::Count}, {"checkpoints_req", K::Count}, {"buffers", K::Count}}, 1},
      {"wal", {{"wal_records", K::Count}, {"wal_bytes", K::Bytes}}, 1},
      {"roles", {{"rolname", K::Name}, {"super", K::Flag}, {"login", K::Flag}}, 40},
      {"hba", {{"type", K::Name}, {"database", K::Name}, {"method", K::Name}}, 20},
      {"archiver", {{"archived", K::Count}, {"failed", K::Count}, {"last_failed", K::Time}}, 1},
      {"slots", {{"slot", K::Name}, {"active", K::Flag}, {"retained", K::Bytes}}, 6},
      {"prepared_xacts", {{"gid", K::Name}, {"prepared", K::Time}}, 2},
      {"conn_states", {{"state", K::Name}, {"count", K::Count}}, 6},
      {"tablespaces", {{"spcname", K::Name}, {"size", K::Bytes}}, 3},
      {"extensions", {{"name", K::Name}, {"version", K::MaybeNull}}, 12},
  };
  return shapes;
}

pg::Result rows(std::vector<std::string> cols, std::vector<std::vector<pg::Value>> values) {
  pg::Result r;
  r.index = pg::makeIndex(cols);
  r.cols = std::move(cols);
  for (auto& v : values) r.rows.emplace_back(r.index, std::move(v));
  return r;
}

// One row of a check of database db, by column name; counts for the rest.
pg::Value smallValue(std::string_view column, int db) {
  static const std::map<std::string_view, std::string> kTexts = {
      {"schema", "public"}, {"sequence", "orders_id_seq"}, {"used_by", "public.orders.id"}, {"column_type", "integer"},
      {"seq_type", "bigint"}, {"last_value", "2000000000"}, {"max_value", "2147483647"},
      {"constraint", "orders_customer_fk"}, {"definition", "FOREIGN KEY (customer_id) REFERENCES customers(id)"},
      {"size", "120 MB"}, {"total_size", "180 MB"}, {"index_size", "60 MB"}, {"table_size", "120 MB"},
      {"dead_pct", "40.0"}, {"last_vacuum", "2025-03-01 02:00:00+00"}, {"options", "autovacuum_enabled=false"},
      {"extension", "pg_trgm"}, {"ext", "pg_trgm"}, {"installed_version", "1.5"}, {"available_version", "1.6"},
      {"enc", "UTF8"}, {"coll", "en_US.UTF-8"}, {"reset", "2025-01-01 00:00:00+00"}, {"dead_rows", "400000"}};
  if (column == "table") return "orders_" + std::to_string(db);
  auto it = kTexts.find(column);
  return it != kTexts.end() ? it->second : std::string("1000000");
}

}  // namespace

snapshot::Snapshot manyDatabases(int count) {
  snapshot::Snapshot s;
  s.collectedAt = "2025-03-14T09:26:53Z";
  s.host = "db-primary-01.internal";
  s.meta = {"16.4", 160004, false, true, true, "postgres", true, 48213};
  s.databases.emplace();
  for (int db = 0; db < count; ++db) {
    snapshot::Database d{"app_" + std::to_string(db), "", snapshot::Results{}};
    for (const checks::Identity& check : checks::kCatalogue) {
      if (check.scope != checks::Scope::Database) continue;
      pg::Result r;
      std::vector<pg::Value> row;
      for (std::string_view c : check.columns) {
        r.cols.emplace_back(c);
        row.push_back(smallValue(c, db));
      }
      r.index = pg::makeIndex(r.cols);
      r.rows.emplace_back(r.index, std::move(row));
      (*d.results)[std::string(check.name)] = std::move(r);
    }
    s.databases->push_back(std::move(d));
  }
  return s;
}

namespace {

// Rows of real checks that the review flags, as a large catalogue has them:
// in each database, kFlagged sequences that have used most of their integer
// column and as many foreign keys without an index.
constexpr int kFlagged = 500;

void addFlaggedRows(snapshot::Results& results, int db) {
  std::vector<std::vector<pg::Value>> sequences, keys;
  for (int i = 0; i < kFlagged; ++i) {
    std::string table = "public.events_" + std::to_string(i);
    sequences.push_back({table + "_id_seq", table + ".id", "integer", "integer",
                         std::to_string(1'500'000'000 + db * 1000 + i), "2147483647"});
    keys.push_back({"public", "events_" + std::to_string(i), "events_" + std::to_string(i) + "_account_fk",
                    "FOREIGN KEY (account_id) REFERENCES accounts(id)", std::to_string(2 + i % 50) + " MB"});
  }
  results["sequences"] = rows({"sequence", "used_by", "column_type", "seq_type", "last_value", "max_value"}, std::move(sequences));
  results["fk_no_index"] = rows({"schema", "table", "constraint", "definition", "table_size"}, std::move(keys));
}

}  // namespace

// 100 databases of full check results plus the cluster checks.
const snapshot::Snapshot& largeSnapshot() {
  static const snapshot::Snapshot s = [] {
    snapshot::Snapshot s;
    s.collectedAt = "2025-03-14T09:26:53Z";
    s.host = "db-primary-01.internal";
    s.client = "Acme & Söhne <ops>";
    s.email = "ops@example.com";
    s.options.ramBytes = int64_t{64} << 30;
    s.meta = {"16.4", 160004, false, true, true, "postgres", true, 48213};
    for (const auto& shape : clusterShapes()) s.cluster[shape.name] = result(shape, 1000);
    s.databases.emplace();
    for (int db = 0; db < 100; ++db) {
      snapshot::Database d{"app_" + std::to_string(db), "", snapshot::Results{}};
      for (const auto& shape : databaseShapes()) (*d.results)[shape.name] = result(shape, db);
      addFlaggedRows(*d.results, db);
      (*d.results)["invalid_idx"] = std::unexpected(snapshot::QError{"42501", "permission denied for table pg_index"});
      s.databases->push_back(std::move(d));
    }
    return s;
  }();
  return s;
}

namespace {

// The checks a comparison and a history read, grown by the day: the
// statistics of the first `databases` databases, checkpoints, archiving,
// the server's start, transaction ID ages, top statements, and in every
// database its size, largest tables and sequences.
void addDailyFigures(snapshot::Snapshot& s, int databases, int day, const std::string& started) {
  auto grown = [&](int64_t base, int64_t perDay) { return std::to_string(base + perDay * day); };
  std::vector<std::vector<pg::Value>> stats, ages, statements;
  for (int db = 0; db < databases; ++db) {
    std::string name = "app_" + std::to_string(db);
    stats.push_back({name, grown(9'000'000, 800'000 + db), grown(100'000, 2'000), grown(500'000, 86'400 + db), grown(900, 80),
                     grown(3, db % 3), grown(40, 12), grown(1 << 30, 1 << 28), "2025-03-01"});
    ages.push_back({name, grown(150'000'000, 3'000'000), "1000"});
    statements.push_back({grown(60'000, 9'000 + db), "1.0", grown(10'000, 1'500), "6", "10", name, query(db)});
    auto& results = *(*s.databases)[static_cast<size_t>(db)].results;
    results["inv_db"] = rows({"size", "enc", "coll", "reset"}, {{grown(10'000, 64) + " MB", "UTF8", "C.UTF-8", "2025-03-01"}});
    std::vector<std::vector<pg::Value>> tables, sequences;
    for (int t = 0; t < 10; ++t) {
      tables.push_back({"public", "table_" + std::to_string(t), grown(900 - 50 * t, 3 + t) + " MB", "64 MB", grown(1'000'000, 5'000)});
      sequences.push_back({"public.table_" + std::to_string(t) + "_id_seq", "public.table_" + std::to_string(t) + ".id", "integer",
                           "bigint", grown(700'000'000, 1'000'000 * (t + 1)), "9223372036854775807"});
    }
    results["inv_tables"] = rows({"schema", "table", "total_size", "index_size", "est_rows"}, std::move(tables));
    results["sequences"] =
        rows({"sequence", "used_by", "column_type", "seq_type", "last_value", "max_value"}, std::move(sequences));
  }
  s.cluster["dbstats"] = rows({"datname", "blks_hit", "blks_read", "xact_commit", "xact_rollback", "deadlocks", "temp_files",
                               "temp_bytes", "stats_reset"},
                              std::move(stats));
  s.cluster["wraparound"] = rows({"datname", "xid_age", "mxid_age"}, std::move(ages));
  s.cluster["top_queries"] = rows({"total_ms", "pct", "calls", "mean_ms", "rows", "db", "query"}, std::move(statements));
  s.cluster["checkpoints"] = rows({"timed", "requested", "since"}, {{grown(5'000, 288), grown(300, 20), "2025-03-01 00:00:00+00"}});
  s.cluster["archiver"] = rows({"archived_count", "failed_count", "last_archived_wal", "last_archived_time", "last_failed_wal",
                                "last_failed_time", "failing"},
                               {{grown(80'000, 2'000), "0", "", "", "", "", "f"}});
  s.cluster["serverinfo"] = rows({"full", "started", "up", "total", "me"}, {{"PostgreSQL 16.4", started, "1", "1000 GB", "postgres"}});
}

}  // namespace

snapshot::Snapshot largeSnapshotOnDay(int day) {
  snapshot::Snapshot s = largeSnapshot();
  char at[32];
  std::snprintf(at, sizeof at, "2025-03-%02dT09:26:53Z", 14 + day);
  s.collectedAt = at;
  addDailyFigures(s, 100, day, "2025-03-01 00:00:00");
  return s;
}

snapshot::Snapshot fleetSnapshotOnDay(int server, int day, int64_t at) {
  constexpr int kDatabases = 4;
  constexpr int kRowShare = 8;  // of the large snapshot's rows in each database check
  snapshot::Snapshot s;
  std::time_t t = at;
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
  s.collectedAt = when;
  char host[32];
  std::snprintf(host, sizeof host, "db-%03d.internal", server);
  s.host = host;
  s.options.ramBytes = int64_t{16} << 30;
  s.meta = {"16.4", 160004, false, true, true, "postgres", true, 48213};
  for (const auto& shape : clusterShapes()) s.cluster[shape.name] = result(shape, server);
  // Some servers run without fsync: a critical finding for the overview.
  std::vector<std::vector<pg::Value>> settings = {{"port", "5432", "", "configuration file"},
                                                  {"fsync", server % 7 == 3 ? "off" : "on", "", "configuration file"}};
  for (int i = 0; i < 300; ++i) settings.push_back({"setting_" + std::to_string(i), std::to_string(i), "kB", "default"});
  s.cluster["settings"] = rows({"name", "setting", "unit", "source"}, std::move(settings));
  s.cluster["connections"] = rows({"total", "active", "idle", "idle_tx", "max_conn", "reserved"},
                                  {{std::to_string(20 + (server + day) % 30), "5", "15", "0", "200", "3"}});
  s.databases.emplace();
  for (int db = 0; db < kDatabases; ++db) {
    snapshot::Database d{"app_" + std::to_string(db), "", snapshot::Results{}};
    for (Shape shape : databaseShapes()) {
      shape.rows = std::max(1, shape.rows / kRowShare);
      (*d.results)[shape.name] = result(shape, server * kDatabases + db);
    }
    s.databases->push_back(std::move(d));
  }
  // Every tenth server restarted halfway, which breaks its counter lines.
  bool restarted = server % 10 == 0 && day >= 15;
  addDailyFigures(s, kDatabases, restarted ? day - 15 : day, restarted ? "2025-04-15 00:00:00" : "2025-03-01 00:00:00");
  return s;
}

}  // namespace bench
