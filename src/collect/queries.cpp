// SPDX-License-Identifier: Apache-2.0
#include "collect/queries.hpp"

#include <initializer_list>

#include "checks/catalogue.hpp"

namespace collect {
namespace {

// Pieces of the texts whose builders depend on the server or the options.
// Continuation lines begin with two tabs: the texts go to the server byte for
// byte as written here.

constexpr std::string_view kSlotsHead =
    "select slot_name, slot_type, coalesce(database,'') as database, active,\n"
    "\t\tcoalesce(pg_wal_lsn_diff(";

constexpr std::string_view kSlotsTail =
    ", restart_lsn),0)::bigint as retained_bytes,\n"
    "\t\tcoalesce(age(xmin),0) as xmin_age, coalesce(age(catalog_xmin),0) as catalog_xmin_age\n"
    "\t\tfrom pg_replication_slots order by retained_bytes desc";

constexpr std::string_view kReplStandby =
    "select coalesce(extract(epoch from now() - pg_last_xact_replay_timestamp()),0)::bigint as lag_s";

constexpr std::string_view kReplPrimary =
    "select coalesce(application_name,'') as application_name, coalesce(client_addr::text,'local') as client, state, sync_state,\n"
    "\t\tcoalesce(extract(epoch from replay_lag),0)::bigint as lag_s,\n"
    "\t\tcoalesce(pg_wal_lsn_diff(pg_current_wal_lsn(), replay_lsn),0)::bigint as lag_bytes\n"
    "\t\tfrom pg_stat_replication order by lag_bytes desc";

constexpr std::string_view kCheckpointsBgwriter =
    "select checkpoints_timed as timed, checkpoints_req as requested, stats_reset::text as since from pg_stat_bgwriter";

constexpr std::string_view kCheckpointsCheckpointer =
    "select num_timed as timed, num_requested as requested, stats_reset::text as since from pg_stat_checkpointer";

constexpr std::string_view kIdleInTxHead =
    "select pid, coalesce(usename,'') as \"user\", coalesce(datname,'') as database, coalesce(application_name,'') as application,\n"
    "\t\tdate_trunc('second', now() - state_change)::text as idle_for, date_trunc('second', now() - xact_start)::text as xact_age,\n"
    "\t\t";

constexpr std::string_view kIdleInTxTail =
    " as last_query\n"
    "\t\tfrom pg_stat_activity where state like 'idle in transaction%' and now() - state_change > interval '5 minutes'\n"
    "\t\torder by state_change limit 50";

constexpr std::string_view kLongQueriesHead =
    "select pid, coalesce(usename,'') as \"user\", coalesce(datname,'') as database, coalesce(application_name,'') as application,\n"
    "\t\tdate_trunc('second', now() - query_start)::text as running_for, coalesce(wait_event_type || ':' || wait_event, '') as waiting_on,\n"
    "\t\t";

constexpr std::string_view kLongQueriesTail =
    " as query\n"
    "\t\tfrom pg_stat_activity where state = 'active' and backend_type = 'client backend' and pid <> pg_backend_pid()\n"
    "\t\tand now() - query_start > interval '5 minutes' order by query_start limit 50";

constexpr std::string_view kHba =
    "select line_number, type, array_to_string(database, ',') as database, array_to_string(user_name, ',') as users,\n"
    "\t\tcoalesce(address,'') as address, coalesce(netmask,'') as netmask, auth_method, coalesce(error,'') as error\n"
    "\t\tfrom pg_hba_file_rules order by line_number";

constexpr std::string_view kMd5Roles =
    "select rolname as role, rolsuper as superuser from pg_authid where rolcanlogin and rolpassword like 'md5%' order by 1";

constexpr std::string_view kHidden = "'(hidden)'";
constexpr int kActivityQueryChars = 200;

constexpr std::string_view kTopQueriesText =
    "left(regexp_replace(s.query, '\\s+', ' ', 'g'), 400)";

std::string join(std::initializer_list<std::string_view> pieces) {
  std::string s;
  for (std::string_view p : pieces) s += p;
  return s;
}

std::string slotsSql(const snapshot::Meta& m, bool) {
  return join({kSlotsHead, m.inRecovery ? "pg_last_wal_replay_lsn()" : "pg_current_wal_lsn()", kSlotsTail});
}

std::string checkpointsSql(const snapshot::Meta& m, bool) {
  return std::string(m.versionNum < 170000 ? kCheckpointsBgwriter : kCheckpointsCheckpointer);
}

std::string idleInTransactionSql(const snapshot::Meta&, bool noQueryText) {
  return join({kIdleInTxHead, queryText(noQueryText), kIdleInTxTail});
}

std::string longQueriesSql(const snapshot::Meta&, bool noQueryText) {
  return join({kLongQueriesHead, queryText(noQueryText), kLongQueriesTail});
}

// A check's SQL: a fixed text, or a builder for a text that depends on the
// server or the options. Whether the check runs at all on a server is the
// catalogue's to say, by its needs.
struct CheckSql {
  checks::Id id;
  std::string_view text;
  std::string (*build)(const snapshot::Meta& meta, bool noQueryText) = nullptr;
};

using checks::Id;

constexpr CheckSql kSql[] = {
    {Id::Settings,
     "select name, setting, coalesce(unit, '') as unit, source, coalesce(boot_val, '') as boot_val from pg_settings"},
    {Id::ServerInfo,
     "select version() as full, pg_postmaster_start_time()::timestamp(0)::text as started,\n"
     "\t\textract(epoch from now() - pg_postmaster_start_time())::bigint as up,\n"
     "\t\tpg_size_pretty((select sum(pg_database_size(oid)) from pg_database where datallowconn)::bigint) as total,\n"
     "\t\tcurrent_user as me"},
    {Id::Archiver,
     "select archived_count, failed_count, last_archived_wal, last_archived_time::text, last_failed_wal, last_failed_time::text,\n"
     "\t\t(last_failed_time is not null and (last_archived_time is null or last_failed_time > last_archived_time)) as failing\n"
     "\t\tfrom pg_stat_archiver"},
    {Id::Slots, {}, slotsSql},
    {Id::ReplStandby, kReplStandby},
    {Id::ReplPrimary, kReplPrimary},
    {Id::Wraparound,
     "select datname, age(datfrozenxid) as xid_age, mxid_age(datminmxid) as mxid_age from pg_database order by 2 desc"},
    {Id::Checkpoints, {}, checkpointsSql},
    {Id::DbStats,
     "select datname, blks_hit, blks_read, xact_commit, xact_rollback, deadlocks, temp_files, temp_bytes, coalesce(stats_reset::date::text,'never') as stats_reset\n"
     "\t\tfrom pg_stat_database where datname is not null and datname not in ('template0','template1') order by datname"},
    {Id::Connections,
     "select count(*) as total,\n"
     "\t\tcount(*) filter (where state = 'active') as active,\n"
     "\t\tcount(*) filter (where state = 'idle') as idle,\n"
     "\t\tcount(*) filter (where state like 'idle in transaction%') as idle_tx,\n"
     "\t\tcurrent_setting('max_connections')::int as max_conn,\n"
     "\t\tcurrent_setting('superuser_reserved_connections')::int as reserved\n"
     "\t\tfrom pg_stat_activity where backend_type = 'client backend'"},
    {Id::IdleInTx, {}, idleInTransactionSql},
    {Id::LongQueries, {}, longQueriesSql},
    {Id::PreparedXacts,
     "select gid, owner, database, prepared::text, date_trunc('second', now() - prepared)::text as age\n"
     "\t\tfrom pg_prepared_xacts where prepared < now() - interval '1 hour' order by prepared"},
    {Id::Hba, kHba},
    {Id::Md5Roles, kMd5Roles},
    {Id::Superusers,
     "select rolname as role, rolcanlogin as can_login, coalesce(rolvaliduntil::text, '') as valid_until\n"
     "\t\tfrom pg_roles where rolsuper and rolcanlogin order by 1"},
    {Id::TopQueries, {}, nullptr},  // topQueriesSql, over the schema the run finds
    {Id::PgssSchema,
     "select n.nspname from pg_extension x join pg_namespace n on n.oid = x.extnamespace where x.extname = 'pg_stat_statements'"},
    {Id::PublicSchema,
     "select exists (select 1 from pg_namespace n, aclexplode(coalesce(n.nspacl, acldefault('n', n.nspowner))) a\n"
     "\t\twhere n.nspname = 'public' and a.grantee = 0 and a.privilege_type = 'CREATE') as open"},
    {Id::InvalidIndexes,
     "select n.nspname as schema, t.relname as \"table\", c.relname as index, pg_size_pretty(pg_relation_size(c.oid)) as size\n"
     "\t\tfrom pg_index i join pg_class c on c.oid = i.indexrelid join pg_class t on t.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace\n"
     "\t\twhere not i.indisvalid and n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp' order by 1,2,3"},
    {Id::DuplicateIndexes,
     "select n.nspname as schema, t.relname as \"table\",\n"
     "\t\tstring_agg(c.relname, ', ' order by c.relname) as indexes,\n"
     "\t\tpg_size_pretty(sum(pg_relation_size(c.oid))::bigint) as combined_size\n"
     "\t\tfrom pg_index i join pg_class c on c.oid = i.indexrelid join pg_class t on t.oid = i.indrelid join pg_namespace n on n.oid = t.relnamespace\n"
     "\t\twhere n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp'\n"
     "\t\tgroup by n.nspname, t.relname, i.indrelid, i.indkey::text, i.indclass::text, i.indcollation::text,\n"
     "\t\t  coalesce(pg_get_expr(i.indexprs, i.indrelid), ''), coalesce(pg_get_expr(i.indpred, i.indrelid), '')\n"
     "\t\thaving count(*) > 1 order by sum(pg_relation_size(c.oid)) desc"},
    {Id::UnusedIndexes,
     "select s.schemaname as schema, s.relname as \"table\", s.indexrelname as index,\n"
     "\t\tpg_relation_size(s.indexrelid) as bytes, s.idx_scan as scans\n"
     "\t\tfrom pg_stat_user_indexes s join pg_index i on i.indexrelid = s.indexrelid\n"
     "\t\twhere s.idx_scan = 0 and not i.indisunique and not i.indisprimary\n"
     "\t\tand not exists (select 1 from pg_constraint k where k.conindid = s.indexrelid)\n"
     "\t\tand pg_relation_size(s.indexrelid) > 1024 * 1024\n"
     "\t\torder by bytes desc limit 500"},
    {Id::FkNoIndex,
     "select n.nspname as schema, c.relname as \"table\", k.conname as constraint, pg_get_constraintdef(k.oid) as definition,\n"
     "\t\tpg_size_pretty(pg_total_relation_size(c.oid)) as table_size\n"
     "\t\tfrom pg_constraint k join pg_class c on c.oid = k.conrelid join pg_namespace n on n.oid = c.relnamespace\n"
     "\t\twhere k.contype = 'f' and n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp' and pg_relation_size(c.oid) > 1024 * 1024\n"
     "\t\tand not exists (\n"
     "\t\t  select 1 from pg_index i\n"
     "\t\t  where i.indrelid = k.conrelid and i.indpred is null\n"
     "\t\t  and (string_to_array(i.indkey::text, ' ')::int2[])[1:array_length(k.conkey, 1)] @> k.conkey\n"
     "\t\t  and (string_to_array(i.indkey::text, ' ')::int2[])[1:array_length(k.conkey, 1)] <@ k.conkey)\n"
     "\t\torder by pg_total_relation_size(c.oid) desc limit 200"},
    {Id::SeqScans,
     "select schemaname as schema, relname as \"table\", pg_size_pretty(pg_relation_size(relid)) as size,\n"
     "\t\tseq_scan, coalesce(idx_scan, 0) as idx_scan, (seq_tup_read / greatest(seq_scan, 1)) as avg_rows_per_seq_scan\n"
     "\t\tfrom pg_stat_user_tables\n"
     "\t\twhere pg_relation_size(relid) > 100 * 1024 * 1024 and seq_scan > 100 and seq_tup_read / greatest(seq_scan, 1) > 100000\n"
     "\t\t  and seq_scan > coalesce(idx_scan, 0) / 10\n"
     "\t\torder by seq_tup_read desc limit 20"},
    {Id::NoPk,
     "select n.nspname as schema, c.relname as \"table\", c.reltuples::bigint as est_rows,\n"
     "\t\tpg_size_pretty(pg_total_relation_size(c.oid)) as size\n"
     "\t\tfrom pg_class c join pg_namespace n on n.oid = c.relnamespace\n"
     "\t\twhere c.relkind in ('r','p') and not c.relispartition and n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp' and not exists (select 1 from pg_depend dx where dx.classid = 'pg_class'::regclass and dx.objid = c.oid and dx.deptype = 'e')\n"
     "\t\tand not exists (select 1 from pg_constraint k where k.conrelid = c.oid and k.contype = 'p')\n"
     "\t\torder by pg_total_relation_size(c.oid) desc limit 200"},
    {Id::Sequences,
     "select s.schemaname || '.' || s.sequencename as sequence, coalesce(o.col, '') as used_by, coalesce(o.typ, '') as column_type,\n"
     "\t\ts.data_type::text as seq_type, s.last_value, s.max_value\n"
     "\t\tfrom pg_sequences s\n"
     "\t\tleft join lateral (\n"
     "\t\t  select d.refobjid::regclass::text || '.' || quote_ident(a.attname) as col, format_type(a.atttypid, a.atttypmod) as typ\n"
     "\t\t  from pg_depend d join pg_attribute a on a.attrelid = d.refobjid and a.attnum = d.refobjsubid\n"
     "\t\t  where d.classid = 'pg_class'::regclass and d.refclassid = 'pg_class'::regclass\n"
     "\t\t    and d.objid = (quote_ident(s.schemaname) || '.' || quote_ident(s.sequencename))::regclass\n"
     "\t\t    and d.deptype in ('a', 'i') limit 1) o on true\n"
     "\t\twhere s.last_value is not null and s.increment_by > 0\n"
     "\t\t  and (s.last_value::numeric / s.max_value > 0.3\n"
     "\t\t       or (o.typ = 'integer' and s.last_value > 600000000)\n"
     "\t\t       or (o.typ = 'smallint' and s.last_value > 9000))"},
    {Id::DeadTuples,
     "select schemaname as schema, relname as \"table\", n_live_tup as live_rows, n_dead_tup as dead_rows,\n"
     "\t\tround(100.0 * n_dead_tup / nullif(n_live_tup + n_dead_tup, 0), 1) as dead_pct,\n"
     "\t\tcoalesce(greatest(last_vacuum, last_autovacuum)::timestamp(0)::text, 'never') as last_vacuum,\n"
     "\t\tpg_size_pretty(pg_total_relation_size(relid)) as size\n"
     "\t\tfrom pg_stat_user_tables\n"
     "\t\twhere n_dead_tup > 10000 and n_dead_tup > 0.2 * (n_live_tup + n_dead_tup)\n"
     "\t\torder by n_dead_tup desc limit 30"},
    {Id::NeverAnalyzed,
     "select schemaname as schema, relname as \"table\", pg_size_pretty(pg_relation_size(relid)) as size, n_mod_since_analyze as modified_rows\n"
     "\t\tfrom pg_stat_user_tables\n"
     "\t\twhere last_analyze is null and last_autoanalyze is null and pg_relation_size(relid) > 10 * 1024 * 1024\n"
     "\t\torder by pg_relation_size(relid) desc limit 30"},
    {Id::AutovacOff,
     "select n.nspname as schema, c.relname as \"table\", array_to_string(c.reloptions, ', ') as options,\n"
     "\t\tpg_size_pretty(pg_total_relation_size(c.oid)) as size\n"
     "\t\tfrom pg_class c join pg_namespace n on n.oid = c.relnamespace\n"
     "\t\twhere c.relkind in ('r','m','t') and n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp'\n"
     "\t\tand exists (select 1 from unnest(c.reloptions) o where lower(o) in ('autovacuum_enabled=false','autovacuum_enabled=off','autovacuum_enabled=0','autovacuum_enabled=no'))\n"
     "\t\torder by pg_total_relation_size(c.oid) desc limit 200"},
    {Id::ExtUpdates,
     "select name as extension, installed_version, default_version as available_version\n"
     "\t\tfrom pg_available_extensions where installed_version is not null and installed_version <> default_version order by 1"},
    {Id::InvDb,
     "select pg_size_pretty(pg_database_size(current_database())) as size, pg_encoding_to_char(d.encoding) as enc, d.datcollate as coll,\n"
     "\t\tcoalesce((select stats_reset::date::text from pg_stat_database where datname = current_database()), '') as reset\n"
     "\t\tfrom pg_database d where d.datname = current_database()"},
    {Id::InvExt,
     "select string_agg(extname || ' ' || extversion, ', ' order by extname) as ext from pg_extension where extname <> 'plpgsql'"},
    {Id::InvTables,
     "select n.nspname as schema, c.relname as \"table\", pg_size_pretty(pg_total_relation_size(c.oid)) as total_size,\n"
     "\t\tpg_size_pretty(pg_indexes_size(c.oid)) as index_size, c.reltuples::bigint as est_rows\n"
     "\t\tfrom pg_class c join pg_namespace n on n.oid = c.relnamespace\n"
     "\t\twhere c.relkind in ('r','p','m') and n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp'\n"
     "\t\torder by pg_total_relation_size(c.oid) desc limit 10"},
};
static_assert(checks::coversEveryCheck(kSql), "every check of the catalogue needs its SQL here, in catalogue order");

// Doubles every double quote and encloses the name in double quotes.
std::string quoteIdent(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

// The run's table of one scope, in catalogue order. The top statements are
// not in it: the run sends them itself, once it has found the extension.
std::vector<Check> tableOf(checks::Scope scope) {
  std::vector<Check> out;
  for (const CheckSql& sql : kSql) {
    const checks::Identity& check = checks::identity(sql.id);
    if (check.scope != scope || (check.needs & checks::kPgStatStatements)) continue;
    out.push_back({std::string(check.name), [&check, sql](const snapshot::Meta& m, bool noQueryText) {
                     if (!checks::applies(check, m)) return std::string();
                     return sql.build ? sql.build(m, noQueryText) : std::string(sql.text);
                   }});
  }
  return out;
}

}  // namespace

std::string queryText(bool noQueryText) {
  if (noQueryText) return std::string(kHidden);
  return "left(regexp_replace(query, '\\s+', ' ', 'g'), " + std::to_string(kActivityQueryChars) + ")";
}

const std::vector<Check>& clusterChecks() {
  static const std::vector<Check> checks = tableOf(checks::Scope::Cluster);
  return checks;
}

const std::vector<Check>& databaseChecks() {
  static const std::vector<Check> checks = tableOf(checks::Scope::Database);
  return checks;
}

std::string topQueriesSql(const snapshot::Meta& meta, bool noQueryText, std::string_view schema) {
  bool renamed = meta.versionNum >= 130000;  // pg_stat_statements 1.8 renamed the time columns
  std::string_view total = renamed ? "total_exec_time" : "total_time";
  std::string_view mean = renamed ? "mean_exec_time" : "mean_time";
  return join({"select round(s.", total, "::numeric) as total_ms,\n"
               "\t\tround((100 * s.", total, " / nullif(sum(s.", total, ") over (), 0))::numeric, 1) as pct,\n"
               "\t\ts.calls, round(s.", mean, "::numeric, 2) as mean_ms, s.rows,\n"
               "\t\tcoalesce(d.datname, '') as db, ", noQueryText ? kHidden : kTopQueriesText, " as query\n"
               "\t\tfrom ", quoteIdent(schema), ".pg_stat_statements s left join pg_database d on d.oid = s.dbid\n"
               "\t\torder by s.", total, " desc limit 10"});
}

}  // namespace collect
