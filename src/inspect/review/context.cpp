// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/context.hpp"

#include <algorithm>

#include "base/number.hpp"
#include "inspect/read/check_rows.hpp"
#include "inspect/facts/timestamps.hpp"

namespace inspect {

using checks::Id;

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
    }
  }
  for (const DatabaseSection& db : d.databases) {
    auto inv = rowsOf<Id::InvDb>(db.results);
    if (!inv || inv->size() == 0) continue;
    if (auto reset = parseTimestamp(inv->text(0, "reset"))) resets_[db.name] = *reset;
  }
}

std::optional<std::string_view> Context::setting(std::string_view name) const {
  auto it = settings_.find(name);
  if (it == settings_.end()) return std::nullopt;
  return it->second.value;
}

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
  size_t digits = unit.find_first_not_of("0123456789");
  if (digits > 0 && digits != std::string_view::npos) multiplier = base::parseInt64(unit.substr(0, digits)).value_or(1);
  std::string_view base = digits == std::string_view::npos ? std::string_view() : unit.substr(digits);
  int64_t scale = base == "kB" ? 1 << 10 : base == "MB" ? 1 << 20 : base == "GB" ? 1 << 30 : base == "B" ? 1 : 0;
  int64_t bytes;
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

std::optional<int64_t> Context::youngStatisticsHours(std::string_view database) const {
  auto age = statisticsAge(database);
  if (!age || *age >= threshold<checks::Id::DbStats>("statistics_min_age")) return std::nullopt;
  return std::max<int64_t>(0, (*age + 3599) / 3600);
}

}  // namespace inspect
