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

 private:
  struct SettingRow {
    std::string_view value;
    std::string_view unit;
  };
  const Document& doc_;
  const ThresholdValues& thresholds_;
  std::optional<int64_t> collectedAt_;
  std::unordered_map<std::string_view, SettingRow> settings_;
  std::unordered_map<std::string_view, int64_t> resets_;  // database -> its statistics reset
};

}  // namespace inspect
