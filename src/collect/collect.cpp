// SPDX-License-Identifier: Apache-2.0
#include "collect/collect.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

#include "base/number.hpp"
#include "base/program.hpp"
#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "collect/batch.hpp"
#include "collect/lock_retry.hpp"
#include "collect/queries.hpp"
#include "pg/pg_error.hpp"
#include "pg/wipe.hpp"

namespace collect {
namespace {

using snapshot::QResult;
using snapshot::Snapshot;

constexpr std::string_view kIdentitySql =
    "select current_setting('server_version_num')::int as v, pg_is_in_recovery() as rec,\n"
    "\t\t(select rolsuper from pg_roles where rolname = current_user) as su,\n"
    "\t\tpg_has_role(current_user, 'pg_read_all_stats', 'MEMBER') as stats, current_user as me";

constexpr std::string_view kDatabaseListSql =
    "select datname from pg_database where datallowconn and not datistemplate order by datname";

// The error of a database beyond the ceiling on visits (pg/limits.hpp); short
// enough to take no memory of its own, as there may be many.
constexpr std::string_view kNotVisited = "not visited";

void progress(const CollectOptions& opts, const std::string& line) {
  if (opts.progress != nullptr) *opts.progress << line << std::flush;
}

std::string utcNow() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// A socket directory names no machine, so the snapshot gets this machine's name.
std::string hostOf(const pg::ConnConfig& cfg) {
  if (!cfg.usesUnixSocket()) return cfg.host;
  char buf[HOST_NAME_MAX + 1] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

// The checks that apply to this server, with their texts.
std::vector<CheckSql> applicable(const std::vector<Check>& checks, const CollectOptions& opts,
                                 const snapshot::Meta& meta) {
  std::vector<CheckSql> out;
  for (const Check& check : checks) {
    std::string sql = check.build(meta, opts.noQueryText);
    if (!sql.empty()) out.push_back({check.name, std::move(sql)});
  }
  return out;
}

// The first connection's failure, as the run reports it.
base::Error connectError(const pg::ConnConfig& cfg, base::Error why) {
  return base::Error::wrap("connect to " + cfg.host + ":" + cfg.port + "/" + cfg.database + " as " + cfg.user,
                           std::move(why));
}

// The identity as the first session's answer to kIdentitySql, read behind
// its set-up in one flight; a failed set-up fails as openSession would.
base::Expected<void> readIdentity(pg::Conn& c, const pg::ConnConfig& cfg, snapshot::Meta& meta) {
  ResultBudget none;
  snapshot::Results noChecks;
  const std::string setUp = setupSql(cfg);
  BatchAnswers answers =
      runBatch(c, {}, none, noChecks, {.setUp = setUp, .tail = kIdentitySql, .tailLimit = pg::kMaxIdentityResult});
  if (!answers.setUp) return base::fail(connectError(cfg, std::move(answers.setUp.error())));
  auto& res = *answers.tail;
  if (!res) {
    return base::fail(tooLargeFor(res.error(), "more than " + base::binarySize(pg::kMaxIdentityResult) + " for the server's identity"));
  }
  if (res->rows.empty()) return base::fail("identity query returned no row");
  const pg::Row& row = res->rows.front();
  auto version = c.params().find("server_version");
  meta.serverVersion = version == c.params().end() ? "" : version->second;
  // A version number that is not a number would read as 0, "older than 10".
  auto versionNum = row.number("v");
  if (!versionNum) return base::fail("the server's version number " + base::quote(row.str("v")) + " is not a number");
  meta.versionNum = *versionNum;
  meta.inRecovery = row.boolean("rec");
  meta.superuser = row.boolean("su");
  meta.statsPriv = meta.superuser || row.boolean("stats");
  meta.connectedAs = row.str("me");
  meta.tls = c.usesTls();
  return {};
}

// The top statements come from the first visited database that has
// pg_stat_statements; true once they were tried, whatever the outcome.
bool topStatements(const CollectOptions& opts, pg::Conn& c, const snapshot::Results& results, ResultBudget& budget,
                   Snapshot& snap) {
  auto it = results.find("pgss_schema");
  if (it == results.end() || !it->second || it->second->rows.empty()) return false;
  std::string schema = it->second->rows.front().str("nspname");
  std::string sql = topQueriesSql(snap.meta, opts.noQueryText, schema);
  snap.cluster.insert_or_assign("top_queries", runCheck(c, sql, budget));
  return true;
}

// A database whose session could not be opened or set up.
void notVisited(snapshot::Database& db, const base::Error& why, ResultBudget& budget) {
  db.error = keepText(why.text(), budget);
  db.results.reset();
}

// One selected database: its own connection (or the first one when it is
// the database connected to first), its checks, maybe the top statements.
void visit(const CollectOptions& opts, pg::Conn& first, std::string name, bool& topDone, ResultBudget& budget,
           Snapshot& snap) {
  progress(opts, "  database " + base::terminalSafe(name) + "\u2026\n");
  snapshot::Database& db = snap.databases->emplace_back(snapshot::Database{std::move(name), "", snapshot::Results{}});
  std::optional<pg::Conn> own;
  std::vector<CheckSql> checks = applicable(databaseChecks(), opts, snap.meta);
  // A connection of its own is set up in the flight of its checks.
  std::string setUp;
  if (db.name != opts.config.database) {
    pg::ConnConfig cfg = opts.config;
    cfg.database = db.name;
    auto c = pg::Conn::connect(cfg);
    setUp = setupSql(cfg);
    pg::wipe(cfg.password);  // a copy of the password: only the options keep one
    if (!c) return notVisited(db, c.error(), budget);
    own.emplace(std::move(*c));
  }
  pg::Conn& conn = own ? *own : first;
  if (auto set = runBatch(conn, checks, budget, *db.results, {.setUp = setUp}).setUp; !set) {
    return notVisited(db, set.error(), budget);
  }
  retryLockTimeouts(conn, checks, budget, *db.results,
                    [&] { std::this_thread::sleep_for(lockRetryPause(opts.config.queryTimeout)); });
  if (!topDone) topDone = topStatements(opts, conn, *db.results, budget, snap);
}

// The names of the database list in the server's order; a name the server
// lists twice is visited once. Only the names kept are copied.
std::vector<std::string> distinctNames(const pg::Result& list) {
  std::vector<std::string_view> names;
  names.reserve(list.rows.size());
  for (const pg::Row& row : list.rows) names.push_back(row.view("datname"));
  // Sorted positions bring equal names together, the first listed first.
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
  std::vector<bool> repeated(names.size());
  for (size_t k = 1; k < order.size(); ++k) repeated[order[k]] = names[order[k]] == names[order[k - 1]];
  std::vector<std::string> out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!repeated[i]) out.emplace_back(names[i]);
  }
  return out;
}

}  // namespace

std::set<std::string> selection(std::string_view databases) {
  std::set<std::string> set;
  if (databases.empty() || databases == "all") return set;
  for (;;) {
    size_t comma = databases.find(',');
    set.emplace(base::trimSpace(databases.substr(0, comma)));
    if (comma == std::string_view::npos) return set;
    databases.remove_prefix(comma + 1);
  }
}

std::string setupSql(const pg::ConnConfig& cfg) {
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(cfg.queryTimeout).count();
  if (ms == 0) ms = std::chrono::duration_cast<std::chrono::milliseconds>(pg::kDefaultQueryTimeout).count();
  std::string sql = "SET default_transaction_read_only = on; SET statement_timeout = " + std::to_string(ms) +
                    "; SET lock_timeout = 2000;\n"
                    "\t\tSET search_path = pg_catalog, pg_temp";
  // A name the user chose travels in the startup message alone, which the
  // server cleans of what it cannot show, as for any client: in a SET, bytes
  // that are not UTF-8 would fail the whole session.
  if (cfg.appName.empty()) sql += "; SET application_name = '" + std::string(base::kProgramName) + "'";
  return sql;
}

base::Expected<void> setupSession(pg::Conn& c, const pg::ConnConfig& cfg) { return c.exec(setupSql(cfg)); }

base::Expected<pg::Conn> openSession(const pg::ConnConfig& cfg) {
  auto c = pg::Conn::connect(cfg);
  if (!c) return c;
  if (auto s = setupSession(*c, cfg); !s) return base::fail(std::move(s.error()));
  return c;
}

base::Expected<Snapshot> collect(const CollectOptions& opts) {
  auto start = std::chrono::steady_clock::now();
  const pg::ConnConfig& cfg = opts.config;
  // Closed on every way out when it goes out of scope; set up with the
  // identity's query, in one round trip.
  auto first = pg::Conn::connect(cfg);
  if (!first) return base::fail(connectError(cfg, std::move(first.error())));

  Snapshot snap;
  snap.collectedAt = utcNow();
  snap.host = hostOf(cfg);
  snap.client = opts.client;
  snap.email = opts.email;
  snap.options = {opts.noQueryText, opts.ramBytes};

  if (auto id = readIdentity(*first, cfg, snap.meta); !id) return base::fail(std::move(id.error()));
  if (snap.meta.versionNum < 100000) {
    return base::fail("PostgreSQL " + snap.meta.serverVersion + " is older than 10 and not supported");
  }
  progress(opts, "Connected to PostgreSQL " + base::terminalSafe(snap.meta.serverVersion) + " as " +
                     base::terminalSafe(snap.meta.connectedAs) + ". Collecting cluster data\u2026\n");
  ResultBudget budget;
  // The database list comes with the cluster checks, in the same round trip,
  // read within one check's limit but not kept.
  auto list = *runBatch(*first, applicable(clusterChecks(), opts, snap.meta), budget, snap.cluster,
                        {.tail = kDatabaseListSql, .tailLimit = budget.perCheck})
                   .tail;
  if (!list) {
    return base::fail(tooLargeFor(list.error(), "more than " + base::binarySize(budget.perCheck) + " for the database list"));
  }
  std::vector<std::string> names = distinctNames(*list);
  *list = pg::Result{};
  std::set<std::string> selected = selection(opts.databases);
  bool topDone = false;
  size_t visits = 0;
  for (std::string& name : names) {
    if (!selected.empty() && !selected.contains(name)) continue;
    if (!snap.databases) snap.databases.emplace();
    if (visits == pg::kMaxDatabases) {
      snap.databases->push_back({std::move(name), std::string(kNotVisited), std::nullopt});
      continue;
    }
    ++visits;
    visit(opts, *first, std::move(name), topDone, budget, snap);
  }

  snap.meta.durationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return snap;
}

}  // namespace collect
