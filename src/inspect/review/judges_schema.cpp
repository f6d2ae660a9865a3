// SPDX-License-Identifier: Apache-2.0
#include <optional>


#include "inspect/review/judges.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/review/sql_text.hpp"

namespace inspect::judges {
namespace {

using enum Severity;

template <Id I>
std::string tableName(const Rows<I>& t, size_t r) {
  return qualifiedName(t.text(r, "schema"), t.text(r, "table"));
}

// The column list of a foreign key as pg_get_constraintdef writes it,
// "FOREIGN KEY (a, "B") REFERENCES …": its names are quoted already, and
// it goes into the fix as it stands only when it is no more than names.
std::optional<std::string_view> foreignKeyColumns(std::string_view definition) {
  constexpr std::string_view kHead = "FOREIGN KEY (";
  if (!definition.starts_with(kHead)) return std::nullopt;
  bool quoted = false;
  for (size_t i = kHead.size(); i < definition.size(); ++i) {
    if (definition[i] == '"') quoted = !quoted;
    if (definition[i] != ')' || quoted) continue;
    std::string_view columns = definition.substr(kHead.size(), i - kHead.size());
    if (!isIdentifierList(columns, ", ")) return std::nullopt;
    return columns;
  }
  return std::nullopt;
}

// "table.column" as the sequences check writes what a sequence feeds: the
// table as the server prints a reference to it (quoted where needed) and
// the column quoted as an identifier; split at the last point outside
// quotes, and none unless both parts are no more than names.
std::optional<std::pair<std::string_view, std::string_view>> splitColumnReference(std::string_view ref) {
  bool quoted = false;
  std::optional<size_t> dot;
  for (size_t i = 0; i < ref.size(); ++i) {
    if (ref[i] == '"') quoted = !quoted;
    if (ref[i] == '.' && !quoted) dot = i;
  }
  if (!dot) return std::nullopt;
  std::string_view table = ref.substr(0, *dot), column = ref.substr(*dot + 1);
  if (!isIdentifierList(table, ".") || !isIdentifierList(column, ".")) return std::nullopt;
  return std::pair{table, column};
}

// The first name of an identifier list as the server prints it (bare, or in
// double quotes with "" for a quote), unquoted: the schema of "a.b"."T".
std::string firstIdentifier(std::string_view list) {
  if (!list.starts_with('"')) return std::string(list.substr(0, list.find('.')));
  std::string name;
  for (size_t i = 1; i < list.size(); ++i) {
    if (list[i] != '"') {
      name += list[i];
    } else if (i + 1 < list.size() && list[i + 1] == '"') {
      name += list[++i];
    } else {
      break;
    }
  }
  return name;
}

// The sequence check writes schema and name joined by a point, unquoted, so
// a text with more than one point is ambiguous: it is split where the schema
// is that of the table the sequence feeds (which the check quotes), and not
// at all where nothing tells.
std::optional<std::pair<std::string_view, std::string_view>> splitSequenceName(std::string_view sequence,
                                                                               std::string_view usedBy) {
  size_t first = sequence.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  if (sequence.find('.', first + 1) == std::string_view::npos) return std::pair{sequence.substr(0, first), sequence.substr(first + 1)};
  if (!splitColumnReference(usedBy)) return std::nullopt;
  std::string schema = firstIdentifier(usedBy);
  if (sequence.size() <= schema.size() || !sequence.starts_with(schema) || sequence[schema.size()] != '.') return std::nullopt;
  return std::pair{sequence.substr(0, schema.size()), sequence.substr(schema.size() + 1)};
}

std::string sequenceFix(const Rows<Id::Sequences>& t, size_t r) {
  std::string fix;
  std::string_view sequence = t.text(r, "sequence");
  if (t.text(r, "seq_type") != "bigint") {
    if (auto name = splitSequenceName(sequence, t.text(r, "used_by"))) {
      fix += "ALTER SEQUENCE " + qualifiedName(name->first, name->second) + " AS bigint;\n";
    } else {
      fix += "-- the name does not tell where its schema ends; the sequence is the one this finds:\n"
             "SELECT c.oid::regclass AS sequence FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace\n"
             " WHERE c.relkind = 'S' AND n.nspname || '.' || c.relname = " + quoteLiteral(sequence) + ";\n"
             "-- then: ALTER SEQUENCE that_name AS bigint;\n";
    }
  }
  std::string_view columnType = t.text(r, "column_type");
  auto column = splitColumnReference(t.text(r, "used_by"));
  if ((columnType == "integer" || columnType == "smallint") && column) {
    fix += "-- rewrites the table under an ACCESS EXCLUSIVE lock:\nALTER TABLE " + std::string(column->first) +
           " ALTER COLUMN " + std::string(column->second) + " TYPE bigint;\n";
  }
  if (!fix.empty()) fix.pop_back();
  return fix;
}


void invalidIndexes(const Context&, const Rows<Id::InvalidIndexes>& t, Verdict& out) {
  // CREATE INDEX, "Building Indexes Concurrently": an invalid index is never
  // read but still takes every update. It is what a concurrent build left
  // that failed, and a rebuild in place (REINDEX) fails the same way while
  // the cause stands (duplicate rows of a unique index, say), leaving a
  // second invalid index: it is dropped, and built again once mended.
  for (size_t r = 0; r < t.size(); ++r) {
    std::string index = qualifiedName(t.text(r, "schema"), t.text(r, "index"));
    add(out, r, Warning, "",
        "-- its definition, to create it again (CONCURRENTLY) once what made its build fail is mended\n"
        "-- (for a unique index: the duplicate rows):\nSELECT pg_get_indexdef(" + quoteLiteral(index) +
            "::regclass);\nDROP INDEX CONCURRENTLY " + index + ";");
  }
}

void duplicateIndexes(const Context&, const Rows<Id::DuplicateIndexes>& t, Verdict& out) {
  // Established practice: a duplicate costs writes and space, but breaks
  // nothing. The check lists the names joined by ", " in name order, and
  // groups a unique index with a plain one over the same columns: which one
  // backs a constraint, enforces uniqueness or is read, the snapshot cannot
  // tell. The fix asks the server, and leaves the drops to the DBA.
  for (size_t r = 0; r < t.size(); ++r) {
    std::vector<std::string> indexes;
    std::string_view names = t.text(r, "indexes");
    for (size_t comma; !names.empty(); names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 2)) {
      comma = names.find(", ");
      indexes.push_back(qualifiedName(t.text(r, "schema"), names.substr(0, comma)));
    }
    std::string listed, drops;
    for (const std::string& index : indexes) {
      listed += (listed.empty() ? "" : ", ") + quoteLiteral(index) + "::regclass";
      drops += (drops.empty() ? "" : "\n") + ("DROP INDEX CONCURRENTLY " + index + ";");
    }
    add(out, r, Suggestion, "",
        "-- which of them backs a constraint, is unique or is read (the snapshot cannot tell):\n"
        "SELECT i.indexrelid::regclass AS index, i.indisunique AS is_unique, c.conname AS backs_constraint, s.idx_scan\n"
        "  FROM pg_index i LEFT JOIN pg_constraint c ON c.conindid = i.indexrelid\n"
        "  LEFT JOIN pg_stat_all_indexes s ON s.indexrelid = i.indexrelid\n"
        " WHERE i.indexrelid IN (" + listed + ");\n"
        "-- keep the one behind a constraint, else a unique one (never drop it for a plain one: it enforces a\n"
        "-- rule), else the one read, and drop the others:\n" + commentedOut(drops));
  }
}

void unusedIndexes(const Context&, const Rows<Id::UnusedIndexes>& t, Verdict& out) {
  // "The Cumulative Statistics System" (idx_scan); the check leaves out
  // unique indexes and those behind a constraint. Scans on standbys are not
  // counted here.
  for (size_t r = 0; r < t.size(); ++r) {
    add(out, r, Suggestion, "",
        "DROP INDEX CONCURRENTLY " + qualifiedName(t.text(r, "schema"), t.text(r, "index")) + ";");
  }
}

void foreignKeys(const Context&, const Rows<Id::FkNoIndex>& t, Verdict& out) {
  // "Constraints: Foreign Keys": indexing the referencing columns is often a
  // good idea.
  for (size_t r = 0; r < t.size(); ++r) {
    auto columns = foreignKeyColumns(t.text(r, "definition"));
    add(out, r, Suggestion, "",
        columns ? "CREATE INDEX CONCURRENTLY ON " + tableName(t, r) + " (" + std::string(*columns) + ");" : "");
  }
}

void sequentialScans(const Context&, const Rows<Id::SeqScans>& t, Verdict& out) {
  // Established practice: often right for large tables, sometimes intended.
  for (size_t r = 0; r < t.size(); ++r) add(out, r, Suggestion, "");
}

void noPrimaryKey(const Context& ctx, const Rows<Id::NoPk>& t, Verdict& out) {
  // "Logical Replication: Publication": updates and deletes need a replica
  // identity, usually the primary key.
  double floor = ctx.threshold<Id::NoPk>("min_bytes");
  size_t small = 0;
  for (size_t r = 0; r < t.size(); ++r) {
    auto bytes = parsePrettySize(t.text(r, "size"));
    if (bytes && static_cast<double>(*bytes) < floor) {
      ++small;
      continue;
    }
    add(out, r, Suggestion, "",
        "-- on the columns that tell its rows apart:\n" + commentedOut("ALTER TABLE " + tableName(t, r) + " ADD PRIMARY KEY (…);"));
  }
  if (small > 0) {
    out.underThresholds = plural(small, "table", "tables") + " without a primary key, " + (small == 1 ? "" : "all ") +
                          "under " + formatBytes(static_cast<int64_t>(floor)) + " (no_pk.min_bytes)";
  }
}

void sequences(const Context& ctx, const Rows<Id::Sequences>& t, Verdict& out) {
  for (size_t r = 0; r < t.size(); ++r) {
    auto last = t.integer(r, "last_value");
    auto max = t.integer(r, "max_value");
    if (!last || !max || *max <= 0) continue;
    // The column's type is the limit when it ends before the sequence does.
    std::string_view type = t.text(r, "column_type");
    auto column = integerTypeMax(type);
    bool byColumn = column && *column <= *max;
    double share = static_cast<double>(*last) / static_cast<double>(byColumn ? *column : *max);
    Severity s = share >= ctx.threshold<Id::Sequences>("critical_share")  ? Critical
                 : share >= ctx.threshold<Id::Sequences>("warning_share") ? Warning
                                                                           : Suggestion;
    add(out, r, s, formatPercent(share) + " of the " + (byColumn ? std::string(type) + " column's range" : "sequence's range"),
        sequenceFix(t, r));
  }
}

void deadRows(const Context& ctx, const Rows<Id::DeadTuples>& t, Verdict& out) {
  // "Routine Vacuuming": VACUUM removes no row that died after the oldest
  // open transaction of the database began; while it stays open, the fix
  // frees nothing, and the note names it.
  const auto* holder = ctx.database() ? ctx.horizonHolder(*ctx.database()) : nullptr;
  for (size_t r = 0; r < t.size(); ++r) {
    double share = parseNumber(t.text(r, "dead_pct")).value_or(0) / 100;
    std::string vacuum = "VACUUM (VERBOSE) " + tableName(t, r) + ";";
    add(out, r, share >= ctx.threshold<Id::DeadTuples>("warning_share") ? Warning : Suggestion,
        holder ? holder->who + " keeps VACUUM from removing the rows that died after it began" : "",
        holder ? "-- removes no row that died after " + holder->who + "\n-- began: end that first\n" + vacuum
               : vacuum);
  }
}

void neverAnalyzed(const Context&, const Rows<Id::NeverAnalyzed>& t, Verdict& out) {
  // "Routine Vacuuming: Updating Planner Statistics".
  for (size_t r = 0; r < t.size(); ++r) add(out, r, Warning, "", "ANALYZE " + tableName(t, r) + ";");
}

void autovacuumOff(const Context&, const Rows<Id::AutovacOff>& t, Verdict& out) {
  // "Routine Vacuuming: The Autovacuum Daemon" and the autovacuum_enabled
  // storage parameter.
  for (size_t r = 0; r < t.size(); ++r) {
    add(out, r, Warning, "", "ALTER TABLE " + tableName(t, r) + " RESET (autovacuum_enabled);");
  }
}

void extensionUpdates(const Context&, const Rows<Id::ExtUpdates>& t, Verdict& out) {
  // ALTER EXTENSION: the new version's scripts are installed, not yet applied.
  for (size_t r = 0; r < t.size(); ++r) {
    add(out, r, Suggestion, "",
        "ALTER EXTENSION " + quoteIdent(t.text(r, "extension")) + " UPDATE;  -- after reading its release notes");
  }
}

}  // namespace

std::span<const AreaJudge> schemaJudges() {
  static constexpr AreaJudge kJudges[] = {
      judgeOf<Id::InvalidIndexes, invalidIndexes>(),
      judgeOf<Id::DuplicateIndexes, duplicateIndexes>(),
      judgeOf<Id::UnusedIndexes, unusedIndexes>(),
      judgeOf<Id::FkNoIndex, foreignKeys>(),
      judgeOf<Id::SeqScans, sequentialScans>(),
      judgeOf<Id::NoPk, noPrimaryKey>(),
      judgeOf<Id::Sequences, sequences>(),
      judgeOf<Id::DeadTuples, deadRows>(),
      judgeOf<Id::NeverAnalyzed, neverAnalyzed>(),
      judgeOf<Id::AutovacOff, autovacuumOff>(),
      judgeOf<Id::ExtUpdates, extensionUpdates>(),
  };
  return kJudges;
}

}  // namespace inspect::judges
