// SPDX-License-Identifier: Apache-2.0
#pragma once
// The judges of the rules, each reading its check's rows by the catalogue's
// column names. Every threshold names its source where it is defined
// (thresholds.hpp) or where it is used: a title in quotes is a section of
// the PostgreSQL documentation; "established practice" marks a rule of
// thumb where the documentation sets none.
#include <cstdint>
#include <string>
#include <vector>

#include "inspect/read/check_rows.hpp"
#include "inspect/review/context.hpp"
#include "inspect/review/rules.hpp"

namespace inspect::judges {

using checks::Id;
template <Id I>
using Rows = CheckRows<I>;

// The server and its activity (judges_server.cpp).
void settings(const Context& ctx, const Rows<Id::Settings>& t, std::vector<Flag>& flags);
void serverVersion(const Context& ctx, const Rows<Id::ServerInfo>& t, std::vector<Flag>& flags);
void archiver(const Context& ctx, const Rows<Id::Archiver>& t, std::vector<Flag>& flags);
void wraparound(const Context& ctx, const Rows<Id::Wraparound>& t, std::vector<Flag>& flags);
void checkpoints(const Context& ctx, const Rows<Id::Checkpoints>& t, std::vector<Flag>& flags);
void databaseStats(const Context& ctx, const Rows<Id::DbStats>& t, std::vector<Flag>& flags);
void connections(const Context& ctx, const Rows<Id::Connections>& t, std::vector<Flag>& flags);
void idleInTransaction(const Context& ctx, const Rows<Id::IdleInTx>& t, std::vector<Flag>& flags);
void longQueries(const Context& ctx, const Rows<Id::LongQueries>& t, std::vector<Flag>& flags);
void preparedTransactions(const Context& ctx, const Rows<Id::PreparedXacts>& t, std::vector<Flag>& flags);

// Replication (judges_replication.cpp).
void slots(const Context& ctx, const Rows<Id::Slots>& t, std::vector<Flag>& flags);
void standby(const Context& ctx, const Rows<Id::ReplStandby>& t, std::vector<Flag>& flags);
void senders(const Context& ctx, const Rows<Id::ReplPrimary>& t, std::vector<Flag>& flags);

// Who may connect and how (judges_access.cpp).
void hba(const Context& ctx, const Rows<Id::Hba>& t, std::vector<Flag>& flags);
void md5Roles(const Context& ctx, const Rows<Id::Md5Roles>& t, std::vector<Flag>& flags);
void superusers(const Context& ctx, const Rows<Id::Superusers>& t, std::vector<Flag>& flags);
void publicSchema(const Context& ctx, const Rows<Id::PublicSchema>& t, std::vector<Flag>& flags);

// The objects of a database (judges_schema.cpp).
void invalidIndexes(const Context& ctx, const Rows<Id::InvalidIndexes>& t, std::vector<Flag>& flags);
void duplicateIndexes(const Context& ctx, const Rows<Id::DuplicateIndexes>& t, std::vector<Flag>& flags);
void unusedIndexes(const Context& ctx, const Rows<Id::UnusedIndexes>& t, std::vector<Flag>& flags);
void foreignKeys(const Context& ctx, const Rows<Id::FkNoIndex>& t, std::vector<Flag>& flags);
void sequentialScans(const Context& ctx, const Rows<Id::SeqScans>& t, std::vector<Flag>& flags);
void noPrimaryKey(const Context& ctx, const Rows<Id::NoPk>& t, std::vector<Flag>& flags);
void sequences(const Context& ctx, const Rows<Id::Sequences>& t, std::vector<Flag>& flags);
void deadRows(const Context& ctx, const Rows<Id::DeadTuples>& t, std::vector<Flag>& flags);
void neverAnalyzed(const Context& ctx, const Rows<Id::NeverAnalyzed>& t, std::vector<Flag>& flags);
void autovacuumOff(const Context& ctx, const Rows<Id::AutovacOff>& t, std::vector<Flag>& flags);
void extensionUpdates(const Context& ctx, const Rows<Id::ExtUpdates>& t, std::vector<Flag>& flags);
void topStatements(const Context& ctx, const Rows<Id::TopQueries>& t, std::vector<Flag>& flags);

// Shared by the judges.

// PostgreSQL's defaults of the settings that thresholds depend on, for
// snapshots without the settings check.
inline constexpr int64_t kDefaultFreezeMaxAge = 200'000'000;
inline constexpr int64_t kDefaultMultixactFreezeMaxAge = 400'000'000;
inline constexpr int64_t kDefaultMaxConnections = 100;
inline constexpr int64_t kDefaultWorkMem = int64_t{4} << 20;
inline constexpr int64_t kDefaultMaxWalSize = int64_t{1} << 30;

inline void add(std::vector<Flag>& flags, size_t row, Severity s, std::string note, std::string fix = {}) {
  flags.push_back({row, s, std::move(note), std::move(fix)});
}
// "ALTER SYSTEM SET name = value;", with a note for settings that need a
// restart; fixScript adds the reload that applies the others.
std::string alterSystem(std::string_view name, std::string_view value, bool needsRestart = false);

}  // namespace inspect::judges
