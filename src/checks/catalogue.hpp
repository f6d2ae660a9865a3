// SPDX-License-Identifier: Apache-2.0
#pragma once
// The checks both programs know, each described once: its name (the key in
// the snapshot), where it runs, what the server and the session must offer
// for it to run, and the columns of its result. The collector keeps the SQL
// of each check and the inspector its rule, each in a table indexed by Id
// that must cover every check (coversEveryCheck), so a check that one side
// forgets does not compile.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "snapshot/snapshot.hpp"

namespace checks {

// In the order the collector runs them: the cluster checks, the top
// statements, then the checks of every database.
enum class Id : uint8_t {
  Settings, ServerInfo, Archiver, Slots, ReplStandby, ReplPrimary, Wraparound, Checkpoints, DbStats, Connections,
  IdleInTx, LongQueries, PreparedXacts, Hba, Md5Roles, Superusers,
  TopQueries,
  PgssSchema, PublicSchema, InvalidIndexes, DuplicateIndexes, UnusedIndexes, FkNoIndex, SeqScans, NoPk, Sequences,
  DeadTuples, NeverAnalyzed, AutovacOff, ExtUpdates, InvDb, InvExt, InvTables,
};
inline constexpr size_t kCount = static_cast<size_t>(Id::InvTables) + 1;

enum class Scope { Cluster, Database };

// What a check needs; the collector leaves a check out where a need is unmet.
enum Need : uint8_t {
  kSuperuser = 1 << 0,         // reads what only a superuser may
  kPrimary = 1 << 1,           // asks what only a primary can answer
  kStandby = 1 << 2,           // asks what only a standby can answer
  kPgStatStatements = 1 << 3,  // reads the view of that extension, where installed
};
using Needs = uint8_t;

struct Identity {
  Id id;
  std::string_view name;
  Scope scope;
  Needs needs;
  std::span<const std::string_view> columns;  // of its result, in order
};

namespace column_lists {
// clang-format off
inline constexpr std::string_view kSettings[] = {"name", "setting", "unit", "source", "boot_val"};
inline constexpr std::string_view kServerInfo[] = {"full", "started", "up", "total", "me"};
inline constexpr std::string_view kArchiver[] = {"archived_count", "failed_count", "last_archived_wal", "last_archived_time",
                                                 "last_failed_wal", "last_failed_time", "failing"};
inline constexpr std::string_view kSlots[] = {"slot_name", "slot_type", "database", "active", "retained_bytes", "xmin_age",
                                              "catalog_xmin_age"};
inline constexpr std::string_view kReplStandby[] = {"lag_s"};
inline constexpr std::string_view kReplPrimary[] = {"application_name", "client", "state", "sync_state", "lag_s", "lag_bytes"};
inline constexpr std::string_view kWraparound[] = {"datname", "xid_age", "mxid_age"};
inline constexpr std::string_view kCheckpoints[] = {"timed", "requested", "since"};
inline constexpr std::string_view kDbStats[] = {"datname", "blks_hit", "blks_read", "xact_commit", "xact_rollback", "deadlocks",
                                                "temp_files", "temp_bytes", "stats_reset"};
inline constexpr std::string_view kConnections[] = {"total", "active", "idle", "idle_tx", "max_conn", "reserved"};
inline constexpr std::string_view kIdleInTx[] = {"pid", "user", "database", "application", "idle_for", "xact_age", "last_query"};
inline constexpr std::string_view kLongQueries[] = {"pid", "user", "database", "application", "running_for", "waiting_on", "query"};
inline constexpr std::string_view kPreparedXacts[] = {"gid", "owner", "database", "prepared", "age"};
inline constexpr std::string_view kHba[] = {"line_number", "type", "database", "users", "address", "netmask", "auth_method", "error"};
inline constexpr std::string_view kMd5Roles[] = {"role", "superuser"};
inline constexpr std::string_view kSuperusers[] = {"role", "can_login", "valid_until"};
inline constexpr std::string_view kTopQueries[] = {"total_ms", "pct", "calls", "mean_ms", "rows", "db", "query"};
inline constexpr std::string_view kPgssSchema[] = {"nspname"};
inline constexpr std::string_view kPublicSchema[] = {"open"};
inline constexpr std::string_view kInvalidIndexes[] = {"schema", "table", "index", "size"};
inline constexpr std::string_view kDuplicateIndexes[] = {"schema", "table", "indexes", "combined_size"};
inline constexpr std::string_view kUnusedIndexes[] = {"schema", "table", "index", "bytes", "scans"};
inline constexpr std::string_view kFkNoIndex[] = {"schema", "table", "constraint", "definition", "table_size"};
inline constexpr std::string_view kSeqScans[] = {"schema", "table", "size", "seq_scan", "idx_scan", "avg_rows_per_seq_scan"};
inline constexpr std::string_view kNoPk[] = {"schema", "table", "est_rows", "size"};
inline constexpr std::string_view kSequences[] = {"sequence", "used_by", "column_type", "seq_type", "last_value", "max_value"};
inline constexpr std::string_view kDeadTuples[] = {"schema", "table", "live_rows", "dead_rows", "dead_pct", "last_vacuum", "size"};
inline constexpr std::string_view kNeverAnalyzed[] = {"schema", "table", "size", "modified_rows"};
inline constexpr std::string_view kAutovacOff[] = {"schema", "table", "options", "size"};
inline constexpr std::string_view kExtUpdates[] = {"extension", "installed_version", "available_version"};
inline constexpr std::string_view kInvDb[] = {"size", "enc", "coll", "reset"};
inline constexpr std::string_view kInvExt[] = {"ext"};
inline constexpr std::string_view kInvTables[] = {"schema", "table", "total_size", "index_size", "est_rows"};
// clang-format on
}  // namespace column_lists

inline constexpr Identity kCatalogue[] = {
    {Id::Settings, "settings", Scope::Cluster, 0, column_lists::kSettings},
    {Id::ServerInfo, "serverinfo", Scope::Cluster, 0, column_lists::kServerInfo},
    {Id::Archiver, "archiver", Scope::Cluster, 0, column_lists::kArchiver},
    {Id::Slots, "slots", Scope::Cluster, 0, column_lists::kSlots},
    {Id::ReplStandby, "repl_standby", Scope::Cluster, kStandby, column_lists::kReplStandby},
    {Id::ReplPrimary, "repl_primary", Scope::Cluster, kPrimary, column_lists::kReplPrimary},
    {Id::Wraparound, "wraparound", Scope::Cluster, 0, column_lists::kWraparound},
    {Id::Checkpoints, "checkpoints", Scope::Cluster, 0, column_lists::kCheckpoints},
    {Id::DbStats, "dbstats", Scope::Cluster, 0, column_lists::kDbStats},
    {Id::Connections, "connections", Scope::Cluster, 0, column_lists::kConnections},
    {Id::IdleInTx, "idle_in_tx", Scope::Cluster, 0, column_lists::kIdleInTx},
    {Id::LongQueries, "long_queries", Scope::Cluster, 0, column_lists::kLongQueries},
    {Id::PreparedXacts, "prepared_xacts", Scope::Cluster, 0, column_lists::kPreparedXacts},
    {Id::Hba, "hba", Scope::Cluster, kSuperuser, column_lists::kHba},
    {Id::Md5Roles, "md5_roles", Scope::Cluster, kSuperuser, column_lists::kMd5Roles},
    {Id::Superusers, "superusers", Scope::Cluster, 0, column_lists::kSuperusers},
    {Id::TopQueries, "top_queries", Scope::Cluster, kPgStatStatements, column_lists::kTopQueries},
    {Id::PgssSchema, "pgss_schema", Scope::Database, 0, column_lists::kPgssSchema},
    {Id::PublicSchema, "public_schema", Scope::Database, 0, column_lists::kPublicSchema},
    {Id::InvalidIndexes, "invalid_indexes", Scope::Database, 0, column_lists::kInvalidIndexes},
    {Id::DuplicateIndexes, "duplicate_indexes", Scope::Database, 0, column_lists::kDuplicateIndexes},
    {Id::UnusedIndexes, "unused_indexes", Scope::Database, 0, column_lists::kUnusedIndexes},
    {Id::FkNoIndex, "fk_no_index", Scope::Database, 0, column_lists::kFkNoIndex},
    {Id::SeqScans, "seq_scans", Scope::Database, 0, column_lists::kSeqScans},
    {Id::NoPk, "no_pk", Scope::Database, 0, column_lists::kNoPk},
    {Id::Sequences, "sequences", Scope::Database, 0, column_lists::kSequences},
    {Id::DeadTuples, "dead_tuples", Scope::Database, 0, column_lists::kDeadTuples},
    {Id::NeverAnalyzed, "never_analyzed", Scope::Database, 0, column_lists::kNeverAnalyzed},
    {Id::AutovacOff, "autovac_off", Scope::Database, 0, column_lists::kAutovacOff},
    {Id::ExtUpdates, "ext_updates", Scope::Database, 0, column_lists::kExtUpdates},
    {Id::InvDb, "inv_db", Scope::Database, 0, column_lists::kInvDb},
    {Id::InvExt, "inv_ext", Scope::Database, 0, column_lists::kInvExt},
    {Id::InvTables, "inv_tables", Scope::Database, 0, column_lists::kInvTables},
};

// True when the table holds exactly one entry per check, in the order of
// Id. Checked with static_assert where such a table is defined.
// Entry is any type with an `id` member.
template <class Entry, size_t N>
consteval bool coversEveryCheck(const Entry (&table)[N]) {
  if (N != kCount) return false;
  for (size_t i = 0; i < N; ++i) {
    if (table[i].id != static_cast<Id>(i)) return false;
  }
  return true;
}
static_assert(coversEveryCheck(kCatalogue));

constexpr const Identity& identity(Id id) { return kCatalogue[static_cast<size_t>(id)]; }
constexpr std::string_view name(Id id) { return identity(id).name; }

// The check of that snapshot key, or nullopt for a name no check writes.
std::optional<Id> find(std::string_view name);

constexpr bool hasColumn(Id id, std::string_view column) {
  for (std::string_view c : identity(id).columns) {
    if (c == column) return true;
  }
  return false;
}

// A column of check I, proven to exist when the program is compiled:
// Column<Id::Wraparound>("xid_age") compiles, "xid_agee" does not.
template <Id I>
struct Column {
  std::string_view name;
  // Implicit, so that a literal stands for a column where one is expected.
  consteval Column(const char* n) : name(n) {
    if (!hasColumn(I, name)) throw "not a column of this check";
  }
};

// Whether the check applies to a server of this identity: superuser,
// primary and standby needs are met. The pg_stat_statements need is decided
// by the run, in the databases it visits.
bool applies(const Identity& check, const snapshot::Meta& meta);

// Why a snapshot of a server of this identity has no result for the check,
// as the reason an operator reads ("needs a superuser"); nullopt when the
// check has nothing to say about such a server (repl_standby on a primary).
std::optional<std::string_view> whyNotRun(const Identity& check, const snapshot::Meta& meta);

}  // namespace checks
