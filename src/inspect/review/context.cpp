// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/context.hpp"

#include <algorithm>

#include "base/number.hpp"
#include "base/quote.hpp"
#include "inspect/read/check_rows.hpp"
#include "inspect/facts/timestamps.hpp"

namespace inspect {

using checks::Id;

// Indexes, once at construction, the facts of a snapshot that judging needs beyond a check's own
// rows, then answers lookups on them. The cluster's results fill the settings, resets, uptime and
// oldest transactions, and each database's own results may then replace its reset. The lookups
// only read what was stored; countingTime and youngStatisticsHours both build on statisticsAge. A
// fact that is absent or cannot be parsed comes back as nullopt or a null pointer. The document
// and thresholds are held by reference, and the maps are keyed by views, so both must outlive this
// object.
Context::Context(const Document& d, const ThresholdValues& thresholds)
    : doc_(d), thresholds_(thresholds), collectedAt_(parseTimestamp(d.collectedAt)) {
  if (auto rows = rowsOf<Id::Settings>(d.cluster)) {
    for (size_t r = 0; r < rows->size(); ++r) {
      settings_[rows->text(r, "name")] = {rows->text(r, "setting"), rows->text(r, "unit")};
    }
  }
  // The database checks of a database know its reset; the cluster's
  // statistics know every database's ("never" when there was none).
  if (auto rows = rowsOf<Id::DbStats>(d.cluster)) {
    for (size_t r = 0; r < rows->size(); ++r) {
      if (auto reset = parseTimestamp(rows->text(r, "stats_reset"))) resets_[rows->text(r, "datname")] = *reset;
      if (rows->text(r, "stats_reset") == "never") neverReset_.insert(rows->text(r, "datname"));
    }
  }
  if (auto info = rowsOf<Id::ServerInfo>(d.cluster); info && info->size() > 0) uptime_ = info->integer(0, "up");
  holdersOf(d);
  // Runs after the cluster's rows so that a database's own reset overwrites theirs; where it has
  // none that parses, the cluster's value stays.
  for (const DatabaseSection& db : d.databases) {
    auto inv = rowsOf<Id::InvDb>(db.results);
    if (!inv || inv->size() == 0) continue;
    if (auto reset = parseTimestamp(inv->text(0, "reset"))) resets_[db.name] = *reset;
  }
}

void Context::holdersOf(const Document& d) {
  // Keeps the oldest holder per database: after 60 seconds, an offer of 3723 replaces it, and a
  // tie keeps the first. An age that did not parse or an empty database name is dropped.
  auto offer = [&](std::string_view database, std::optional<int64_t> seconds, std::string who) {
    if (!seconds || database.empty()) return;
    // who is copied, not moved, because the replacement below still needs it when the database
    // already has an entry.
    auto [it, added] = holders_.try_emplace(database, HorizonHolder{who, *seconds});
    if (!added && it->second.seconds < *seconds) it->second = {std::move(who), *seconds};
  };
  if (auto rows = rowsOf<Id::IdleInTx>(d.cluster)) {
    for (size_t r = 0; r < rows->size(); ++r) {
      offer(rows->text(r, "database"), parseIntervalSeconds(rows->text(r, "xact_age")),
            "pid " + std::string(rows->text(r, "pid")) + " (idle in a transaction open for " +
                std::string(rows->text(r, "xact_age")) + ")");
    }
  }
  // A statement's transaction is at least as old as the statement.
  if (auto rows = rowsOf<Id::LongQueries>(d.cluster)) {
    for (size_t r = 0; r < rows->size(); ++r) {
      offer(rows->text(r, "database"), parseIntervalSeconds(rows->text(r, "running_for")),
            "pid " + std::string(rows->text(r, "pid")) + " (a statement running for " +
                std::string(rows->text(r, "running_for")) + ")");
    }
  }
  if (auto rows = rowsOf<Id::PreparedXacts>(d.cluster)) {
    for (size_t r = 0; r < rows->size(); ++r) {
      offer(rows->text(r, "database"), parseIntervalSeconds(rows->text(r, "age")),
            "the prepared transaction " + base::quote(rows->text(r, "gid")) + " (prepared " +
                std::string(rows->text(r, "age")) + " ago)");
    }
  }
}

std::optional<std::string_view> Context::setting(std::string_view name) const {
  auto it = settings_.find(name);
  if (it == settings_.end()) return std::nullopt;
  return it->second.value;
}

// The number is in the setting's own unit; settingBytes applies the unit.
std::optional<int64_t> Context::settingInteger(std::string_view name) const {
  auto v = setting(name);
  return v ? base::parseInt64(*v) : std::nullopt;
}

std::optional<int64_t> Context::settingBytes(std::string_view name) const {
  auto it = settings_.find(name);
  if (it == settings_.end()) return std::nullopt;
  auto n = base::parseInt64(it->second.value);
  std::string_view unit = it->second.unit;
  // pg_settings units of memory: B, kB, MB, with an optional multiplier ("8kB").
  int64_t multiplier = 1;
  // "8kB" gives 1, "kB" gives 0 and keeps the multiplier 1, and an empty unit gives npos.
  size_t digits = unit.find_first_not_of("0123456789");
  if (digits > 0 && digits != std::string_view::npos) multiplier = base::parseInt64(unit.substr(0, digits)).value_or(1);
  std::string_view base = digits == std::string_view::npos ? std::string_view() : unit.substr(digits);
  // Scale 0 marks a unit that is not one of memory, such as ms or none, and ends in nullopt below.
  int64_t scale = base == "kB" ? 1 << 10 : base == "MB" ? 1 << 20 : base == "GB" ? 1 << 30 : base == "B" ? 1 : 0;
  int64_t bytes;
  // 16384 with unit 8kB becomes 16384 * 8 * 1024 = 134217728. The order matters: n is tested
  // before it is read, and the first product fills bytes for the second.
  if (!n || scale == 0 || __builtin_mul_overflow(*n, multiplier, &bytes) || __builtin_mul_overflow(bytes, scale, &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<int64_t> Context::statisticsAge(std::string_view database) const {
  auto it = resets_.find(database);
  if (it == resets_.end() || !collectedAt_) return std::nullopt;
  int64_t age;
  if (__builtin_sub_overflow(*collectedAt_, it->second, &age)) return std::nullopt;
  return age;
}

std::optional<Context::CountingTime> Context::countingTime(std::string_view database) const {
  if (auto age = statisticsAge(database)) return CountingTime{*age, false};
  // Only a database listed as "never" reset falls back to the uptime; one with no known reset
  // state gets nullopt.
  if (neverReset_.contains(database) && uptime_ && *uptime_ > 0) return CountingTime{*uptime_, true};
  return std::nullopt;
}

// The pointer leads into holders_, which only the constructor fills, so it stays valid as long as
// this Context.
const Context::HorizonHolder* Context::horizonHolder(std::string_view database) const {
  auto it = holders_.find(database);
  return it == holders_.end() ? nullptr : &it->second;
}

std::optional<int64_t> Context::youngStatisticsHours(std::string_view database) const {
  auto age = statisticsAge(database);
  if (!age || *age >= threshold<checks::Id::DbStats>("statistics_min_age")) return std::nullopt;
  // 3600 seconds give 1 hour and 3601 give 2. A reset later than the snapshot is held at 0, since
  // the caller casts the hours to size_t.
  return std::max<int64_t>(0, (*age + 3599) / 3600);
}

}  // namespace inspect
