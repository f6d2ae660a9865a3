// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a rule may consult besides its own rows: the document, the server's
// settings as the settings check collected them, the thresholds in force,
// and how old each database's statistics were when the snapshot was taken.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "inspect/read/document.hpp"
#include "inspect/review/thresholds.hpp"

namespace inspect {

class Context {
 public:
  Context(const Document& d, const ThresholdValues& thresholds);
  const Document& document() const { return doc_; }

  // A server setting's value as pg_settings shows it, when collected.
  std::optional<std::string_view> setting(std::string_view name) const;
  std::optional<int64_t> settingInteger(std::string_view name) const;
  // A setting's value in bytes (its value times its unit, such as 8kB).
  std::optional<int64_t> settingBytes(std::string_view name) const;

  template <checks::Id I>
  double threshold(ThresholdName<I> name) const {
    return thresholds_[name.index];
  }

  // When the snapshot was taken, in seconds since 1970; nullopt when its
  // time cannot be read.
  std::optional<int64_t> collectedAt() const { return collectedAt_; }
  // The time since the statistics of that database were last reset, in
  // seconds, counted from the start of the day of the reset (the snapshot
  // holds only its date); nullopt when they were never reset or the
  // snapshot does not tell.
  std::optional<int64_t> statisticsAge(std::string_view database) const;
  // Where that age is below the threshold statistics_min_age, so that the
  // counters say little yet: the age in whole hours, rounded up.
  std::optional<int64_t> youngStatisticsHours(std::string_view database) const;

  // The time that database's counters have counted over, for rates: since
  // their reset, or where they were never reset, since the server started
  // (a lower bound: the counters of a cleanly stopped server carry on).
  struct CountingTime {
    int64_t seconds;
    bool sinceStart;
  };
  std::optional<CountingTime> countingTime(std::string_view database) const;

  // The oldest open transaction of a database that the snapshot shows (a
  // session idle in a transaction, a long statement, a prepared
  // transaction): vacuum removes no row of that database that died after
  // it began, and freezes nothing younger ("Routine Vacuuming").
  struct HorizonHolder {
    std::string who;  // "pid 4711 (idle in transaction for 01:02:03)"
    int64_t seconds;
  };
  const HorizonHolder* horizonHolder(std::string_view database) const;

  // The database whose checks are being judged; none for the cluster's.
  void judging(std::optional<std::string_view> database) { database_ = database; }
  std::optional<std::string_view> database() const { return database_; }

 private:
  void holdersOf(const Document& d);
  struct SettingRow {
    std::string_view value;
    std::string_view unit;
  };
  const Document& doc_;
  const ThresholdValues& thresholds_;
  std::optional<int64_t> collectedAt_;
  std::unordered_map<std::string_view, SettingRow> settings_;
  std::unordered_map<std::string_view, int64_t> resets_;  // database -> its statistics reset
  std::unordered_set<std::string_view> neverReset_;
  std::optional<int64_t> uptime_;
  std::unordered_map<std::string_view, HorizonHolder> holders_;
  std::optional<std::string_view> database_;
};

}  // namespace inspect
