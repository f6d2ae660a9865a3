// SPDX-License-Identifier: Apache-2.0
#include "inspect/facts/snapshot_facts.hpp"

#include "inspect/read/check_rows.hpp"

namespace inspect {
namespace {

using checks::Id;

// Each row of check I as f makes it; none when the check has no result.
template <Id I, typename Fact>
auto eachRow(const CheckResults& results, Fact f) -> std::optional<std::vector<decltype(f(std::declval<CheckRows<I>&>(), 0))>> {
  auto t = rowsOf<I>(results);
  if (!t) return std::nullopt;
  std::vector<decltype(f(*t, 0))> out;
  out.reserve(t->size());
  for (size_t r = 0; r < t->size(); ++r) out.push_back(f(*t, r));
  return out;
}

DatabaseFacts databaseFacts(const DatabaseSection& db) {
  DatabaseFacts f;
  if (auto inv = rowsOf<Id::InvDb>(db.results); inv && inv->size() > 0) {
    std::string_view size = inv->text(0, "size");
    f.inventory = DatabaseInventory{size, inv->text(0, "enc"), inv->text(0, "coll"), inv->text(0, "reset"), parsePrettySize(size)};
  }
  if (auto ext = rowsOf<Id::InvExt>(db.results); ext && ext->size() > 0) f.extensions = ext->text(0, "ext");
  f.tables = eachRow<Id::InvTables>(db.results, [](const auto& t, size_t r) {
               std::string_view size = t.text(r, "total_size");
               return TableSize{t.text(r, "schema"), t.text(r, "table"), size, parsePrettySize(size)};
             }).value_or(std::vector<TableSize>{});
  f.dead = eachRow<Id::DeadTuples>(db.results, [](const auto& t, size_t r) {
             return DeadRows{t.text(r, "schema"), t.text(r, "table"), t.integer(r, "dead_rows"), t.text(r, "dead_pct")};
           }).value_or(std::vector<DeadRows>{});
  return f;
}

}  // namespace

std::optional<int64_t> usableConnections(std::optional<int64_t> max, std::optional<int64_t> reserved) {
  if (!max || !reserved || *reserved < 0 || *reserved >= *max) return std::nullopt;
  return *max - *reserved;
}

SnapshotFacts factsOf(const Document& d) {
  SnapshotFacts f;
  if (auto info = rowsOf<Id::ServerInfo>(d.cluster); info && info->size() > 0) {
    f.server = ServerStart{info->text(0, "started"), info->text(0, "total")};
  }
  f.connections = eachRow<Id::Connections>(d.cluster, [](const auto& t, size_t r) {
    return ConnectionCounts{t.integer(r, "total"), t.integer(r, "active"),   t.integer(r, "idle"),
                            t.integer(r, "idle_tx"), t.integer(r, "max_conn"), t.integer(r, "reserved")};
  });
  f.xidAges = eachRow<Id::Wraparound>(d.cluster, [](const auto& t, size_t r) {
    return XidAge{t.text(r, "datname"), t.integer(r, "xid_age")};
  });
  f.senders = eachRow<Id::ReplPrimary>(d.cluster, [](const auto& t, size_t r) {
    return Sender{t.text(r, "application_name"), t.text(r, "client"), t.integer(r, "lag_bytes"), t.integer(r, "lag_s")};
  });
  f.standbyLags = eachRow<Id::ReplStandby>(d.cluster, [](const auto& t, size_t r) { return t.integer(r, "lag_s"); });
  f.slots = eachRow<Id::Slots>(d.cluster, [](const auto& t, size_t r) {
    std::string_view active = t.text(r, "active");
    return SlotWal{t.text(r, "slot_name"), t.integer(r, "retained_bytes"),
                   active == "t" ? std::optional(true) : active == "f" ? std::optional(false) : std::nullopt};
  });
  f.databases.reserve(d.databases.size());
  for (const DatabaseSection& db : d.databases) f.databases.push_back(databaseFacts(db));
  return f;
}

}  // namespace inspect
