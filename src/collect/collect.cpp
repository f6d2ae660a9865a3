#include "collect/collect.hpp"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <set>
#include <utility>

#include "base/quote.hpp"
#include "collect/queries.hpp"
#include "collect/selection.hpp"

namespace collect {
namespace {

using snapshot::QResult;
using snapshot::Snapshot;

constexpr std::string_view kIdentitySQL =
    "select current_setting('server_version_num')::int as v, pg_is_in_recovery() as rec,\n"
    "\t\t(select rolsuper from pg_roles where rolname = current_user) as su,\n"
    "\t\tpg_has_role(current_user, 'pg_read_all_stats', 'MEMBER') as stats, current_user as me";

constexpr std::string_view kDatabaseListSQL =
    "select datname from pg_database where datallowconn and not datistemplate order by datname";

// Closes its connection when it goes out of scope, on every way out.
class OpenConn {
 public:
  explicit OpenConn(std::unique_ptr<pg::Conn> c) : c_(std::move(c)) {}
  OpenConn(const OpenConn&) = delete;
  OpenConn& operator=(const OpenConn&) = delete;
  ~OpenConn() { pg::Close(*c_); }
  pg::Conn& operator*() const { return *c_; }

 private:
  std::unique_ptr<pg::Conn> c_;
};

void progress(const CollectOptions& opts, const std::string& line) {
  if (opts.Progress != nullptr) *opts.Progress << line << std::flush;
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
std::string hostOf(const std::string& host) {
  if (!host.starts_with('/')) return host;
  char buf[HOST_NAME_MAX + 1] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

void runChecks(const std::vector<Check>& checks, const CollectOptions& opts, const snapshot::Meta& meta, pg::Conn& c,
               ResultBudget& budget, snapshot::Results& into) {
  for (const Check& check : checks) {
    std::string sql = check.Build(meta, opts.NoQueryText, opts.RAMBytes);
    if (!sql.empty()) into.insert_or_assign(check.Name, run(c, sql, budget));
  }
}

// "64 MiB" for the real limits, bytes for the small ones tests choose.
std::string limitText(size_t n) {
  if (n >= (size_t{1} << 20) && n % (size_t{1} << 20) == 0) return std::to_string(n >> 20) + " MiB";
  return std::to_string(n) + " bytes";
}

base::Status readIdentity(pg::Conn& c, snapshot::Meta& meta) {
  auto res = pg::Query(c, kIdentitySQL);
  if (!res) return res.error();
  if (res->Rows.empty()) return base::Error("identity query returned no row");
  const pg::Row& row = res->Rows.front();
  auto version = c.Params.find("server_version");
  meta.ServerVersion = version == c.Params.end() ? "" : version->second;
  meta.VersionNum = row.Int("v");
  meta.InRecovery = row.Bool("rec");
  meta.Superuser = row.Bool("su");
  meta.StatsPriv = meta.Superuser || row.Bool("stats");
  meta.ConnectedAs = row.Str("me");
  meta.TLS = c.TLS;
  return std::nullopt;
}

// The top statements come from the first visited database that has
// pg_stat_statements; true once they were tried, whatever the outcome.
bool topStatements(const CollectOptions& opts, pg::Conn& c, const snapshot::Results& results, ResultBudget& budget,
                   Snapshot& snap) {
  auto it = results.find("pgss_schema");
  if (it == results.end() || !it->second.Result || it->second.Result->Rows.empty()) return false;
  std::string schema = it->second.Result->Rows.front().Str("nspname");
  std::string sql = topQueriesSQL(snap.Meta, opts.NoQueryText, opts.RAMBytes, schema);
  snap.Cluster.insert_or_assign("top_queries", run(c, sql, budget));
  return true;
}

// One selected database: its own connection (or the first one when it is
// the database connected to first), its checks, maybe the top statements.
void visit(const CollectOptions& opts, pg::Conn& first, const std::string& name, bool& topDone, ResultBudget& budget,
           Snapshot& snap) {
  progress(opts, "  database " + base::terminalSafe(name) + "\u2026\n");
  snapshot::Database& db = snap.Databases->emplace_back(snapshot::Database{name, "", snapshot::Results{}});
  std::optional<OpenConn> own;
  if (name != opts.Config.Database) {
    pg::ConnConfig cfg = opts.Config;
    cfg.Database = name;
    auto c = open(cfg);
    if (!c) {
      db.Error = c.error().text();
      db.Results.reset();
      return;
    }
    own.emplace(std::move(*c));
  }
  pg::Conn& conn = own ? **own : first;
  runChecks(databaseChecks(), opts, snap.Meta, conn, budget, *db.Results);
  if (!topDone) topDone = topStatements(opts, conn, *db.Results, budget, snap);
}

}  // namespace

base::Status setupSession(pg::Conn& c, const pg::ConnConfig& cfg) {
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(cfg.QueryTimeout).count();
  if (ms == 0) ms = 60000;
  std::string sql = "SET default_transaction_read_only = on; SET statement_timeout = " + std::to_string(ms) +
                    "; SET lock_timeout = 2000;\n"
                    "\t\tSET search_path = pg_catalog, pg_temp; SET application_name = 'brivane-ostrel'";
  return pg::Exec(c, sql);
}

base::Expected<std::unique_ptr<pg::Conn>> open(const pg::ConnConfig& cfg) {
  auto c = pg::Connect(cfg);
  if (!c) return c;
  if (auto err = setupSession(**c, cfg)) {
    pg::Close(**c);
    return base::fail(std::move(*err));
  }
  return c;
}

QResult run(pg::Conn& c, std::string_view sql, ResultBudget& budget) {
  QResult q;
  size_t left = budget.perRun > budget.used ? budget.perRun - budget.used : 0;
  bool runLimit = left < budget.perCheck;
  auto res = pg::Query(c, sql, runLimit ? left : budget.perCheck);
  if (res) {
    budget.used += pg::resultBytes(*res);
    q.Result = std::make_unique<pg::Result>(std::move(*res));
  } else if (res.error().kind() == base::Error::Kind::TooLarge) {
    std::string why = runLimit ? "the results of this run would pass " + limitText(budget.perRun)
                               : "more than " + limitText(budget.perCheck) + " for one check";
    q.Error = std::make_unique<snapshot::QError>(snapshot::QError{"", "result set too large: " + why});
  } else if (const pg::PgError* pe = res.error().pgError()) {
    q.Error = std::make_unique<snapshot::QError>(snapshot::QError{pe->Code, pe->Message});
  } else {
    q.Error = std::make_unique<snapshot::QError>(snapshot::QError{"", res.error().text()});
  }
  return q;
}

base::Expected<std::unique_ptr<Snapshot>> Collect(const CollectOptions& opts) {
  auto start = std::chrono::steady_clock::now();
  const pg::ConnConfig& cfg = opts.Config;
  auto opened = open(cfg);
  if (!opened) {
    return base::fail(base::Error::wrap(
        "connect to " + cfg.Host + ":" + cfg.Port + "/" + cfg.Database + " as " + cfg.User, std::move(opened.error())));
  }
  OpenConn first(std::move(*opened));

  auto snap = std::make_unique<Snapshot>();
  snap->CollectedAt = utcNow();
  snap->Host = hostOf(cfg.Host);
  snap->Client = opts.Client;
  snap->Email = opts.Email;
  snap->Options = {opts.NoQueryText, opts.RAMBytes};

  if (auto err = readIdentity(*first, snap->Meta)) return base::fail(std::move(*err));
  if (snap->Meta.VersionNum < 100000) {
    return base::fail("PostgreSQL " + snap->Meta.ServerVersion + " is older than 10 and not supported");
  }
  progress(opts, "Connected to PostgreSQL " + base::terminalSafe(snap->Meta.ServerVersion) + " as " +
                     base::terminalSafe(snap->Meta.ConnectedAs) + ". Collecting cluster data\u2026\n");
  ResultBudget budget;
  runChecks(clusterChecks(), opts, snap->Meta, *first, budget, snap->Cluster);

  auto list = pg::Query(*first, kDatabaseListSQL);
  if (!list) return base::fail(std::move(list.error()));
  std::set<std::string> selected = selection(opts.Databases);
  bool topDone = false;
  for (const pg::Row& row : list->Rows) {
    std::string name = row.Str("datname");
    if (!selected.empty() && !selected.contains(name)) continue;
    if (!snap->Databases) snap->Databases.emplace();
    visit(opts, *first, name, topDone, budget, *snap);
  }

  snap->Meta.DurationMS =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return snap;
}

}  // namespace collect
