// SPDX-License-Identifier: Apache-2.0
#include "collect/queries.hpp"

#include <initializer_list>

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

// Markers %[1]s..%[4]s: total-time column, mean-time column, quoted schema,
// statement-text expression.
constexpr std::string_view kTopQueriesFormat =
    "select round(s.%[1]s::numeric) as total_ms,\n"
    "\t\tround((100 * s.%[1]s / nullif(sum(s.%[1]s) over (), 0))::numeric, 1) as pct,\n"
    "\t\ts.calls, round(s.%[2]s::numeric, 2) as mean_ms, s.rows,\n"
    "\t\tcoalesce(d.datname, '') as db, %[4]s as query\n"
    "\t\tfrom %[3]s.pg_stat_statements s left join pg_database d on d.oid = s.dbid\n"
    "\t\torder by s.%[1]s desc limit 10";

constexpr std::string_view kTopQueriesText =
    "left(regexp_replace(s.query, '\\s+', ' ', 'g'), 400)";

std::string join(std::initializer_list<std::string_view> pieces) {
  std::string s;
  for (std::string_view p : pieces) s += p;
  return s;
}

bool inRecovery(const snapshot::Meta& m) { return m.inRecovery; }
bool onPrimary(const snapshot::Meta& m) { return !m.inRecovery; }
bool superuser(const snapshot::Meta& m) { return m.superuser; }

// A builder that sends `sql` only to servers that satisfy `applies`.
CheckBuilder onlyWhen(bool (*applies)(const snapshot::Meta&), std::string_view sql) {
  return [applies, sql](const snapshot::Meta& m, bool, int64_t) {
    return applies(m) ? std::string(sql) : std::string();
  };
}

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

// Replaces each marker %[n]s of `format` by args[n-1] in one pass, so that an
// inserted value (the schema name comes from the server) is never scanned
// for markers itself.
std::string fillPositional(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    size_t n = format.size() - i >= 5 && format.compare(i, 2, "%[") == 0 && format.compare(i + 3, 2, "]s") == 0
                   ? static_cast<size_t>(format[i + 2] - '1')
                   : args.size();
    if (n < args.size()) {
      out += args.begin()[n];
      i += 5;
    } else {
      out += format[i++];
    }
  }
  return out;
}

}  // namespace

CheckBuilder staticSql(std::string sql) {
  return [sql = std::move(sql)](const snapshot::Meta&, bool, int64_t) { return sql; };
}

std::string queryText(bool noQueryText) {
  if (noQueryText) return std::string(kHidden);
  return "left(regexp_replace(query, '\\s+', ' ', 'g'), " + std::to_string(kActivityQueryChars) + ")";
}

const std::vector<Check>& clusterChecks() {
  static const std::vector<Check> checks = {
      {"settings",
       staticSql("select name, setting, coalesce(unit, '') as unit, source, coalesce(boot_val, '') as boot_val from pg_settings")},
      {"serverinfo",
       staticSql("select version() as full, pg_postmaster_start_time()::timestamp(0)::text as started,\n"
               "\t\textract(epoch from now() - pg_postmaster_start_time())::bigint as up,\n"
               "\t\tpg_size_pretty((select sum(pg_database_size(oid)) from pg_database where datallowconn)::bigint) as total,\n"
               "\t\tcurrent_user as me")},
      {"archiver",
       staticSql("select archived_count, failed_count, last_archived_wal, last_archived_time::text, last_failed_wal, last_failed_time::text,\n"
               "\t\t(last_failed_time is not null and (last_archived_time is null or last_failed_time > last_archived_time)) as failing\n"
               "\t\tfrom pg_stat_archiver")},
      {"slots", [](const snapshot::Meta& m, bool, int64_t) {
         return join({kSlotsHead, m.inRecovery ? "pg_last_wal_replay_lsn()" : "pg_current_wal_lsn()", kSlotsTail});
       }},
      {"repl_standby", onlyWhen(&inRecovery, kReplStandby)},
      {"repl_primary", onlyWhen(&onPrimary, kReplPrimary)},
      {"wraparound",
       staticSql("select datname, age(datfrozenxid) as xid_age, mxid_age(datminmxid) as mxid_age from pg_database order by 2 desc")},
      {"checkpoints", [](const snapshot::Meta& m, bool, int64_t) {
         return std::string(m.versionNum < 170000 ? kCheckpointsBgwriter : kCheckpointsCheckpointer);
       }},
      {"dbstats",
       staticSql("select datname, blks_hit, blks_read, xact_commit, xact_rollback, deadlocks, temp_files, temp_bytes, coalesce(stats_reset::date::text,'never') as stats_reset\n"
               "\t\tfrom pg_stat_database where datname is not null and datname not in ('template0','template1') order by datname")},
      {"connections",
       staticSql("select count(*) as total,\n"
               "\t\tcount(*) filter (where state = 'active') as active,\n"
               "\t\tcount(*) filter (where state = 'idle') as idle,\n"
               "\t\tcount(*) filter (where state like 'idle in transaction%') as idle_tx,\n"
               "\t\tcurrent_setting('max_connections')::int as max_conn,\n"
               "\t\tcurrent_setting('superuser_reserved_connections')::int as reserved\n"
               "\t\tfrom pg_stat_activity where backend_type = 'client backend'")},
      {"idle_in_tx", [](const snapshot::Meta&, bool noQueryText, int64_t) {
         return join({kIdleInTxHead, queryText(noQueryText), kIdleInTxTail});
       }},
      {"long_queries", [](const snapshot::Meta&, bool noQueryText, int64_t) {
         return join({kLongQueriesHead, queryText(noQueryText), kLongQueriesTail});
       }},
      {"prepared_xacts",
       staticSql("select gid, owner, database, prepared::text, date_trunc('second', now() - prepared)::text as age\n"
               "\t\tfrom pg_prepared_xacts where prepared < now() - interval '1 hour' order by prepared")},
      {"hba", onlyWhen(&superuser, kHba)},
      {"md5_roles", onlyWhen(&superuser, kMd5Roles)},
      {"superusers",
       staticSql("select rolname as role, rolcanlogin as can_login, coalesce(rolvaliduntil::text, '') as valid_until\n"
               "\t\tfrom pg_roles where rolsuper and rolcanlogin order by 1")},
  };
  return checks;
}

const std::vector<Check>& databaseChecks() {
  static const std::vector<Check> checks = {
      {"pgss_schema",
       staticSql("select n.nspname from pg_extension x join pg_namespace n on n.oid = x.extnamespace where x.extname = 'pg_stat_statements'")},
      {"public_schema",
       staticSql("select exists (select 1 from pg_namespace n, aclexplode(coalesce(n.nspacl, acldefault('n', n.nspowner))) a\n"
               "\t\twhere n.nspname = 'public' and a.grantee = 0 and a.privilege_type = 'CREATE') as open")},
      {"invalid_indexes",
       staticSql("select n.nspname as schema, t.relname as \"table\", c.relname as index, pg_size_pretty(pg_relation_size(c.oid)) as size\n"
               "\t\tfrom pg_index i join pg_class c on c.oid = i.indexrelid join pg_class t on t.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace\n"
               "\t\twhere not i.indisvalid and n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp' order by 1,2,3")},
      {"duplicate_indexes",
       staticSql("select n.nspname as schema, t.relname as \"table\",\n"
               "\t\tstring_agg(c.relname, ', ' order by c.relname) as indexes,\n"
               "\t\tpg_size_pretty(sum(pg_relation_size(c.oid))::bigint) as combined_size\n"
               "\t\tfrom pg_index i join pg_class c on c.oid = i.indexrelid join pg_class t on t.oid = i.indrelid join pg_namespace n on n.oid = t.relnamespace\n"
               "\t\twhere n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp'\n"
               "\t\tgroup by n.nspname, t.relname, i.indrelid, i.indkey::text, i.indclass::text, i.indcollation::text,\n"
               "\t\t  coalesce(pg_get_expr(i.indexprs, i.indrelid), ''), coalesce(pg_get_expr(i.indpred, i.indrelid), '')\n"
               "\t\thaving count(*) > 1 order by sum(pg_relation_size(c.oid)) desc")},
      {"unused_indexes",
       staticSql("select s.schemaname as schema, s.relname as \"table\", s.indexrelname as index,\n"
               "\t\tpg_relation_size(s.indexrelid) as bytes, s.idx_scan as scans\n"
               "\t\tfrom pg_stat_user_indexes s join pg_index i on i.indexrelid = s.indexrelid\n"
               "\t\twhere s.idx_scan = 0 and not i.indisunique and not i.indisprimary\n"
               "\t\tand not exists (select 1 from pg_constraint k where k.conindid = s.indexrelid)\n"
               "\t\tand pg_relation_size(s.indexrelid) > 1024 * 1024\n"
               "\t\torder by bytes desc limit 500")},
      {"fk_no_index",
       staticSql("select n.nspname as schema, c.relname as \"table\", k.conname as constraint, pg_get_constraintdef(k.oid) as definition,\n"
               "\t\tpg_size_pretty(pg_total_relation_size(c.oid)) as table_size\n"
               "\t\tfrom pg_constraint k join pg_class c on c.oid = k.conrelid join pg_namespace n on n.oid = c.relnamespace\n"
               "\t\twhere k.contype = 'f' and n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp' and pg_relation_size(c.oid) > 1024 * 1024\n"
               "\t\tand not exists (\n"
               "\t\t  select 1 from pg_index i\n"
               "\t\t  where i.indrelid = k.conrelid and i.indpred is null\n"
               "\t\t  and (string_to_array(i.indkey::text, ' ')::int2[])[1:array_length(k.conkey, 1)] @> k.conkey\n"
               "\t\t  and (string_to_array(i.indkey::text, ' ')::int2[])[1:array_length(k.conkey, 1)] <@ k.conkey)\n"
               "\t\torder by pg_total_relation_size(c.oid) desc limit 200")},
      {"seq_scans",
       staticSql("select schemaname as schema, relname as \"table\", pg_size_pretty(pg_relation_size(relid)) as size,\n"
               "\t\tseq_scan, coalesce(idx_scan, 0) as idx_scan, (seq_tup_read / greatest(seq_scan, 1)) as avg_rows_per_seq_scan\n"
               "\t\tfrom pg_stat_user_tables\n"
               "\t\twhere pg_relation_size(relid) > 100 * 1024 * 1024 and seq_scan > 100 and seq_tup_read / greatest(seq_scan, 1) > 100000\n"
               "\t\t  and seq_scan > coalesce(idx_scan, 0) / 10\n"
               "\t\torder by seq_tup_read desc limit 20")},
      {"no_pk",
       staticSql("select n.nspname as schema, c.relname as \"table\", c.reltuples::bigint as est_rows,\n"
               "\t\tpg_size_pretty(pg_total_relation_size(c.oid)) as size\n"
               "\t\tfrom pg_class c join pg_namespace n on n.oid = c.relnamespace\n"
               "\t\twhere c.relkind in ('r','p') and not c.relispartition and n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp' and not exists (select 1 from pg_depend dx where dx.classid = 'pg_class'::regclass and dx.objid = c.oid and dx.deptype = 'e')\n"
               "\t\tand not exists (select 1 from pg_constraint k where k.conrelid = c.oid and k.contype = 'p')\n"
               "\t\torder by pg_total_relation_size(c.oid) desc limit 200")},
      {"sequences",
       staticSql("select s.schemaname || '.' || s.sequencename as sequence, coalesce(o.col, '') as used_by, coalesce(o.typ, '') as column_type,\n"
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
               "\t\t       or (o.typ = 'smallint' and s.last_value > 9000))")},
      {"dead_tuples",
       staticSql("select schemaname as schema, relname as \"table\", n_live_tup as live_rows, n_dead_tup as dead_rows,\n"
               "\t\tround(100.0 * n_dead_tup / nullif(n_live_tup + n_dead_tup, 0), 1) as dead_pct,\n"
               "\t\tcoalesce(greatest(last_vacuum, last_autovacuum)::timestamp(0)::text, 'never') as last_vacuum,\n"
               "\t\tpg_size_pretty(pg_total_relation_size(relid)) as size\n"
               "\t\tfrom pg_stat_user_tables\n"
               "\t\twhere n_dead_tup > 10000 and n_dead_tup > 0.2 * (n_live_tup + n_dead_tup)\n"
               "\t\torder by n_dead_tup desc limit 30")},
      {"never_analyzed",
       staticSql("select schemaname as schema, relname as \"table\", pg_size_pretty(pg_relation_size(relid)) as size, n_mod_since_analyze as modified_rows\n"
               "\t\tfrom pg_stat_user_tables\n"
               "\t\twhere last_analyze is null and last_autoanalyze is null and pg_relation_size(relid) > 10 * 1024 * 1024\n"
               "\t\torder by pg_relation_size(relid) desc limit 30")},
      {"autovac_off",
       staticSql("select n.nspname as schema, c.relname as \"table\", array_to_string(c.reloptions, ', ') as options,\n"
               "\t\tpg_size_pretty(pg_total_relation_size(c.oid)) as size\n"
               "\t\tfrom pg_class c join pg_namespace n on n.oid = c.relnamespace\n"
               "\t\twhere c.relkind in ('r','m','t') and n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp'\n"
               "\t\tand exists (select 1 from unnest(c.reloptions) o where lower(o) in ('autovacuum_enabled=false','autovacuum_enabled=off','autovacuum_enabled=0','autovacuum_enabled=no'))\n"
               "\t\torder by pg_total_relation_size(c.oid) desc limit 200")},
      {"ext_updates",
       staticSql("select name as extension, installed_version, default_version as available_version\n"
               "\t\tfrom pg_available_extensions where installed_version is not null and installed_version <> default_version order by 1")},
      {"inv_db",
       staticSql("select pg_size_pretty(pg_database_size(current_database())) as size, pg_encoding_to_char(d.encoding) as enc, d.datcollate as coll,\n"
               "\t\tcoalesce((select stats_reset::date::text from pg_stat_database where datname = current_database()), '') as reset\n"
               "\t\tfrom pg_database d where d.datname = current_database()")},
      {"inv_ext",
       staticSql("select string_agg(extname || ' ' || extversion, ', ' order by extname) as ext from pg_extension where extname <> 'plpgsql'")},
      {"inv_tables",
       staticSql("select n.nspname as schema, c.relname as \"table\", pg_size_pretty(pg_total_relation_size(c.oid)) as total_size,\n"
               "\t\tpg_size_pretty(pg_indexes_size(c.oid)) as index_size, c.reltuples::bigint as est_rows\n"
               "\t\tfrom pg_class c join pg_namespace n on n.oid = c.relnamespace\n"
               "\t\twhere c.relkind in ('r','p','m') and n.nspname not in ('pg_catalog','information_schema') and n.nspname !~ '^pg_toast' and n.nspname !~ '^pg_temp'\n"
               "\t\torder by pg_total_relation_size(c.oid) desc limit 10")},
  };
  return checks;
}

std::string topQueriesSql(const snapshot::Meta& meta, bool noQueryText, int64_t, std::string_view schema) {
  bool renamed = meta.versionNum >= 130000;  // pg_stat_statements 1.8 renamed the time columns
  return fillPositional(kTopQueriesFormat, {renamed ? "total_exec_time" : "total_time", renamed ? "mean_exec_time" : "mean_time",
                                            quoteIdent(schema), noQueryText ? kHidden : kTopQueriesText});
}

}  // namespace collect
