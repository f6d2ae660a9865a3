// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/rules.hpp"

#include "inspect/read/check_rows.hpp"

namespace inspect {
namespace {

using checks::Id;

// What the rows of a check name.
constexpr std::string_view kName[] = {"name"};
// Wraparound and DbStats share this list, and in both a row stands for a whole database, so one
// column is enough to name it.
constexpr std::string_view kDatname[] = {"datname"};
constexpr std::string_view kSlot[] = {"slot_name"};
// With two columns, objectName puts a dot between the texts: application_name "walreceiver" and
// client "local" give "walreceiver.local". The order here is the order in the name, so swapping
// the columns would change the name of each row and stop it matching names recorded before.
constexpr std::string_view kSender[] = {"application_name", "client"};
// Shared by IdleInTx and LongQueries. A pid names a session only while that session lives, so
// these names do not last from one run of the server to the next.
constexpr std::string_view kPid[] = {"pid"};
constexpr std::string_view kGid[] = {"gid"};
constexpr std::string_view kLine[] = {"line_number"};
// Roles belong to the whole cluster, not to one database or schema, so the role's name alone
// identifies the row for both Md5Roles and Superusers.
constexpr std::string_view kRole[] = {"role"};
// The statement's text is itself part of the name, so names built from this list can be long and
// may hold spaces, dots and line breaks.
constexpr std::string_view kStatement[] = {"db", "query"};
// Used by the rules whose rows concern a table, and also by DuplicateIndexes, whose rows stand for
// a group of indexes and are therefore named after the table rather than after one index.
constexpr std::string_view kTable[] = {"schema", "table"};
// PostgreSQL keeps index names unique within a schema, so the table is not needed to tell two
// indexes apart.
constexpr std::string_view kIndex[] = {"schema", "index"};
// Unlike index names, foreign key names need only be unique within their table. Two tables of one
// schema may both have a constraint "fk_owner", so the table has to stand in the middle of the
// name.
constexpr std::string_view kConstraint[] = {"schema", "table", "constraint"};
constexpr std::string_view kSequence[] = {"sequence"};
constexpr std::string_view kExtension[] = {"extension"};

// The position of an entry is its key: ruleOf indexes this array with the numeric value of the Id,
// so a new rule must go where its Id stands in the catalogue and not simply at the end. The last
// two initialisers are countsActivity and inventory, both false when left out: "kIndex, true"
// marks a finding that rests on counters, while "false, true" marks an inventory, which leaves why
// and action empty. An object of {} means that the rows have no name of their own, and objectName
// then returns an empty string.
constexpr CheckRule kRules[] = {
    {Id::Settings, "Settings that put data, maintenance or memory at risk",
     "A few settings trade crash safety or routine maintenance for speed, and memory settings beyond the RAM make "
     "the server swap or get killed.",
     "Set them back with ALTER SYSTEM (or in postgresql.conf), then reload, or restart where the setting needs it.",
     kName},
    {Id::ServerInfo, "Server version",
     "A major version past its end of life gets no fixes, security ones included; an older minor release lacks the "
     "fixes of the newer ones.",
     "Install the newest minor release (a restart); plan the upgrade of a major version with pg_upgrade.",
     {}},
    {Id::Archiver, "WAL archiving",
     "While archive_command fails, WAL piles up in pg_wal until the disk is full, and point-in-time recovery has a gap.",
     "Read the server log for the archive_command error, fix the archive, and watch failed_count stop growing.",
     {}},
    {Id::Slots, "Replication slots",
     "A slot keeps all WAL its consumer has not confirmed and the rows its xmin still needs; an abandoned slot fills "
     "pg_wal and blocks vacuum.",
     "Reconnect the consumer, or drop a slot nobody uses; max_slot_wal_keep_size caps what a slot may keep.",
     kSlot},
    {Id::ReplStandby, "Standby replay",
     "A standby whose replay is held up serves stale reads and loses more on a failover.",
     "Compare with the primary's last commit; check standby queries that conflict with replay "
     "(max_standby_streaming_delay), the network and the standby's I/O.",
     {}},
    {Id::ReplPrimary, "Standbys and backups connected to the primary",
     "A standby that is not streaming, or far behind, is not ready to take over and makes the primary keep WAL.",
     "Check the standby's log and its connection to the primary; a standby far behind needs I/O or network capacity.",
     kSender},
    {Id::Wraparound, "Transaction ID wraparound",
     "When a database's oldest unfrozen transaction ID nears 2^31 transactions of age, PostgreSQL stops accepting "
     "writes to prevent wraparound.",
     "VACUUM (FREEZE) the oldest tables (by age(relfrozenxid)) and remove what blocks vacuum: long or prepared "
     "transactions, stale replication slots.",
     kDatname},
    {Id::Checkpoints, "Checkpoints forced by WAL volume",
     "Checkpoints that WAL volume forces come too often: more writes, and more full-page images in the WAL.",
     "Raise max_wal_size so that checkpoint_timeout starts most checkpoints.",
     {}},
    {Id::DbStats, "Database activity",
     "A low cache hit ratio sends reads to disk; rollbacks are work thrown away; each deadlock cancelled a "
     "transaction; temporary files are sorts and hashes that did not fit in work_mem.",
     "Tune the statements that read, fail or spill the most (top statements); take locks in one order in the "
     "application; give the spilling statements more work_mem.",
     kDatname},
    {Id::Connections, "Connections near the limit",
     "When all connection slots are taken, new clients are refused; only superusers may use the reserved ones.",
     "Put a connection pooler in front, end idle sessions, or raise max_connections (a restart) with memory in mind.",
     {}},
    {Id::IdleInTx, "Sessions idle in a transaction",
     "An open transaction holds its locks and keeps vacuum from removing rows that died after it began.",
     "Make the application commit or roll back; idle_in_transaction_session_timeout ends such sessions.",
     kPid},
    {Id::LongQueries, "Statements running for more than 5 minutes",
     "Long statements hold locks and an old snapshot that keeps vacuum from cleaning up.",
     "Check whether they are expected; cancel runaway ones and set statement_timeout for their roles.",
     kPid},
    {Id::PreparedXacts, "Prepared transactions older than an hour",
     "A forgotten prepared transaction holds its locks and blocks vacuum until it is committed or rolled back, even "
     "across restarts.",
     "Ask the transaction manager that prepared it, then COMMIT PREPARED or ROLLBACK PREPARED it by its gid.",
     kGid},
    {Id::Hba, "Client authentication rules (pg_hba.conf)",
     "trust lets anyone who reaches the server in without a password; password sends it in clear text; md5 is "
     "deprecated; a line after one that takes all its connections never applies.",
     "Use scram-sha-256 (peer for local connections), remove or move the lines never used, fix the lines the server "
     "rejected, then SELECT pg_reload_conf().",
     kLine},
    {Id::Md5Roles, "Roles with MD5 password hashes",
     "An MD5 hash is weaker than a SCRAM verifier and is enough to log in wherever md5 authentication is allowed.",
     "Set password_encryption = 'scram-sha-256' and have each of these roles set its password again.",
     kRole},
    {Id::Superusers, "Roles that can log in as superuser",
     "Every login superuser can do anything, including reading files and running programs as the server's OS user.",
     "Keep one for administration; give people and applications narrower roles (pg_monitor, ownership, grants).",
     kRole},
    {Id::TopQueries, "Statements with the most total time",
     "A few statements usually do most of the server's work; tuning them pays off most.",
     "Read their plans with EXPLAIN (ANALYZE, BUFFERS) and look for the indexes they could use.",
     kStatement},
    {Id::PgssSchema, "pg_stat_statements", "", "", {}, false, true},
    {Id::PublicSchema, "Everyone may create objects in schema public",
     "Any role can create objects in public, such as functions that shadow the ones other roles call.",
     "Revoke CREATE on public from PUBLIC in each database (the default since PostgreSQL 15).",
     {}},
    {Id::InvalidIndexes, "Invalid indexes",
     "An index left invalid by a failed CREATE INDEX CONCURRENTLY is never read but still slows every write.",
     "Drop it with DROP INDEX CONCURRENTLY and build it again once what made its build fail is mended: rebuilt in "
     "place, it fails the same way.",
     kIndex},
    {Id::DuplicateIndexes, "Duplicate indexes",
     "Indexes with the same columns, operator classes and predicate do one job twice: double the writes and the "
     "space.",
     "Keep one index of each group (the one behind a constraint, else a unique one, else the one read) and drop "
     "the others.",
     kTable},
    {Id::UnusedIndexes, "Unused indexes",
     "An index without a single scan since the statistics reset only costs writes, space and vacuum time.",
     "Confirm over a full business cycle and on the standbys, then drop it.",
     kIndex, true},
    {Id::FkNoIndex, "Foreign keys without an index",
     "Without an index on the referencing columns, each delete or key update in the referenced table scans this "
     "table.",
     "Create an index on the foreign key's columns, concurrently.",
     kConstraint},
    {Id::SeqScans, "Large tables read by sequential scans",
     "Each full scan reads the whole large table where an index would fetch only the rows needed.",
     "Find the statements behind them (top statements) and add the index their filters need.",
     kTable, true},
    {Id::NoPk, "Tables without a primary key",
     "Rows without a key cannot be told apart: logical replication cannot replicate updates and deletes, and "
     "duplicates creep in.",
     "Add a primary key (or a unique index and REPLICA IDENTITY USING INDEX).",
     kTable},
    {Id::Sequences, "Sequences running out of values",
     "When a sequence, or the column it feeds, reaches its maximum, every insert fails.",
     "Move the column and the sequence to bigint well before then.",
     kSequence},
    {Id::DeadTuples, "Tables with many dead rows",
     "Dead rows take space and slow scans; autovacuum should have removed them once they were a fifth of the table.",
     "VACUUM the table and find what holds autovacuum back: long transactions, autovacuum switched off, too few "
     "workers.",
     kTable},
    {Id::NeverAnalyzed, "Tables never analysed",
     "Without statistics the planner guesses row counts and picks bad plans.",
     "ANALYZE these tables and make sure autovacuum reaches them.",
     kTable, true},
    {Id::AutovacOff, "Tables with autovacuum switched off",
     "These tables bloat with dead rows, lose their statistics, and rely on anti-wraparound vacuums alone.",
     "Reset autovacuum_enabled, or vacuum and analyse them on a schedule.",
     kTable},
    {Id::ExtUpdates, "Extensions with a newer version available",
     "The database uses an older version of the extension's objects than the server offers: fixes are left out.",
     "Update the extension in each database, after reading its release notes.",
     kExtension},
    {Id::InvDb, "Database", "", "", {}, false, true},
    {Id::InvExt, "Extensions", "", "", {}, false, true},
    {Id::InvTables, "Largest tables", "", "", kTable, false, true},
};
// ruleOf does no lookup and no check of its own, so this assertion is what ties positions to Ids.
// Without it, two entries swapped by mistake would still compile, and each check would then appear
// with the other's title, advice and object columns.
static_assert(checks::coversEveryCheck(kRules), "every check of the catalogue needs its rule here, in catalogue order");

}  // namespace

std::string_view severityName(Severity s) {
  static constexpr std::string_view kNames[] = {"critical", "warning", "suggestion", "information"};
  // The array follows the order of the Severity enumerators: Suggestion has the value 2 and picks
  // "suggestion". Reordering the enum without this array would mislabel findings, and a fifth
  // severity without a fifth name would read past the end. The views point to string literals, so
  // callers may keep them.
  return kNames[static_cast<size_t>(s)];
}

// The span refers to the static table, so it stays valid for the whole run and nobody has to own
// or copy it. Element i is the rule of the Id whose numeric value is i.
std::span<const CheckRule> checkRules() { return kRules; }

// Sorts a check by two questions: whether its rows on a standby mean anything there, and whether
// its fix can run there. The answer depends on the check alone, not on the rows, so it can be
// asked before any row is read.
OnStandby onStandby(checks::Id check) {
  switch (check) {
    // "Hot Standby": a standby counts the scans, analyses and dead rows of
    // its own (read-only) work; the primary's are not replayed.
    case Id::NeverAnalyzed:
    // An index that no query on the standby reads may be in constant use on the primary. Judging
    // it from the standby's counters could advise dropping an index that is needed, and the drop
    // would be replayed on the standby as well.
    case Id::UnusedIndexes:
    case Id::DeadTuples:
      return OnStandby::NotJudged;
    // Same chapter: nothing that writes (DDL, VACUUM, a transaction's end)
    // runs during recovery; ALTER SYSTEM, signals to sessions and slots do.
    case Id::Wraparound:
    // The prepared transaction reaches the standby through replay, but COMMIT PREPARED and
    // ROLLBACK PREPARED are refused during recovery, so its fix belongs on the primary.
    case Id::PreparedXacts:
    // Roles and their password hashes live in shared catalogues that the standby only replays,
    // which is why a finding about a role holds for both servers while ALTER ROLE works only on
    // the primary.
    case Id::Md5Roles:
    case Id::Superusers:
    case Id::PublicSchema:
    case Id::InvalidIndexes:
    case Id::DuplicateIndexes:
    case Id::FkNoIndex:
    case Id::NoPk:
    case Id::Sequences:
    case Id::AutovacOff:
    case Id::ExtUpdates:
      return OnStandby::PrimaryCatalogue;
    // Whatever is not listed above counts as the standby's own state, for example Settings, Slots,
    // Hba and Connections, and also SeqScans, since large scans there are load on that server.
    // Because of this default the compiler does not warn about an Id missing from the switch: a
    // new check whose fix writes to the database has to be added to the cases above by hand, or
    // its fix will be presented as one to run on the standby.
    default:
      return OnStandby::Own;
  }
}

// A plain array access without a bounds check, correct for each Id of the catalogue because of the
// assertion under kRules. The reference points into static storage and never dangles.
const CheckRule& ruleOf(checks::Id check) { return kRules[static_cast<size_t>(check)]; }

// The texts are joined as they are, without SQL quoting, so the result is a label for people and
// for comparing findings. SQL needs qualifiedName or quoteIdent instead. For kTable, a row with
// schema "public" and table "audit_log" gives "public.audit_log".
std::string objectName(const CheckRule& rule, const Table& t, size_t row) {
  std::string name;
  for (std::string_view column : rule.object) {
    // The test looks at the name built so far, not at the column's position. An empty first text
    // therefore leaves no leading dot: "" and "local" give "local", not ".local".
    if (!name.empty()) name += '.';
    name += t.text(row, column);
  }
  return name;
}

}  // namespace inspect
