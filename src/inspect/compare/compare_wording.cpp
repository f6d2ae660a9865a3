// SPDX-License-Identifier: Apache-2.0
#include "inspect/compare/compare_wording.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "inspect/text/numbers.hpp"
#include "inspect/facts/timestamps.hpp"
#include "inspect/text/wording.hpp"

namespace inspect {
namespace {

constexpr double kFarDays = 100 * 365.25;  // a date further away says nothing

std::string withDecimals(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// "1 day", "7 days", or "6.5 days" for a count that is not whole.
std::string amount(double v, std::string_view one, std::string_view many) {
  double rounded = std::round(v * 10) / 10;
  std::string n = rounded == std::round(rounded) ? withDecimals(rounded, 0) : withDecimals(rounded, 1);
  return n + " " + std::string(n == "1" ? one : many);
}

std::string listed(std::string_view label, const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string out(label);
  for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? ": " : ", ") + names[i];
  return out;
}

}  // namespace

std::string intervalText(int64_t seconds) {
  double s = static_cast<double>(seconds);
  if (seconds < 120) return plural(static_cast<size_t>(seconds), "second", "seconds");
  if (seconds < 2 * 3600) return plural(static_cast<size_t>(std::lround(s / 60)), "minute", "minutes");
  if (seconds < 2 * 86400) return plural(static_cast<size_t>(std::lround(s / 3600)), "hour", "hours");
  return amount(s / kSecondsPerDay, "day", "days");
}

std::string_view changeName(Change c) {
  static constexpr std::string_view kNames[] = {"new", "grade up", "changed", "grade down", "gone"};
  return kNames[static_cast<size_t>(c)];
}

std::string changesLine(const Comparison& c) {
  size_t counts[5] = {};
  for (const FindingChange& f : c.findings) ++counts[static_cast<size_t>(f.change)];
  std::string out = "Changes in the findings: ";
  for (size_t i = 0; i < 5; ++i) {
    out += (i == 0 ? "" : ", ") + groupDigits(static_cast<int64_t>(counts[i])) + " " +
           std::string(changeName(static_cast<Change>(i)));
  }
  return out;
}

std::string figure(double v) {
  double a = std::fabs(v);
  if (a >= 1e15) return withDecimals(v, 0);  // beyond a whole number of 64 bits
  if (a >= 100) return groupDigits(std::llround(v));
  if (a == 0) return "0";
  return withDecimals(v, a >= 10 ? 1 : 2);
}

std::string figure(std::optional<double> v) { return v ? figure(*v) : "\u2013"; }

std::string signedCount(double v) {
  if (v == 0) return "0";
  return (v > 0 ? "+" : "\u2212") + figure(std::fabs(v));
}

std::string bytesFigure(double v) { return formatBytes(heldToInt64(v)); }

std::string signedBytes(double v) {
  if (v == 0) return "0";
  return (v > 0 ? "+" : "\u2212") + bytesFigure(std::fabs(v));
}

std::string projectionBasis(const Comparison& c) {
  if (!c.projects) return "No projections: the snapshots are less than an hour apart";
  return "Projections at the rate of the last " + intervalText(c.seconds);
}

std::string projectionText(const Comparison& c, double perDay, Projection days, bool reached) {
  if (reached) return "reached";
  if (!c.projects) return "\u2013";
  if (perDay <= 0 || !days) return "not growing";
  if (*days > kFarDays) return "in more than 100 years";
  int64_t at = *c.newer->takenAt + static_cast<int64_t>(*days * kSecondsPerDay);
  std::string in = *days < 1 ? plural(static_cast<size_t>(std::ceil(*days * 24)), "hour", "hours")
                   : *days < 730 ? amount(*days, "day", "days")
                                 : amount(*days / 365.25, "year", "years");
  return dateOf(at) + " (in " + in + ")";
}

std::string gradeText(std::optional<Severity> s) { return s ? std::string(severityName(*s)) : "\u2013"; }

std::string checkpointsText(const Comparison& c) {
  const CheckpointsInInterval& in = *c.checkpoints;
  if (!in.reset.empty()) return "Checkpoints: no counts, " + in.reset;
  if (!in.timed || !in.requested) return "Checkpoints: not counted in both snapshots";
  double total = static_cast<double>(*in.timed) + static_cast<double>(*in.requested);  // may pass int64
  std::string out = "Checkpoints: " + groupDigits(*in.timed) + " timed, " + groupDigits(*in.requested) + " requested";
  if (total > 0) out += " (" + formatPercent(static_cast<double>(*in.requested) / total) + " requested)";
  return out + ", " + figure(c.perHour(total)) + " an hour";
}

std::string archiveText(const Comparison& c) {
  const ArchivingInInterval& in = *c.archive;
  if (!in.reset.empty()) return "WAL archiving: no counts, " + in.reset;
  if (!in.archived || !in.failed) return "WAL archiving: not counted in both snapshots";
  return "WAL archived: " + plural(static_cast<size_t>(*in.archived), "segment", "segments") + ", " +
         figure(c.perHour(static_cast<double>(*in.archived))) + " an hour; " +
         plural(static_cast<size_t>(*in.failed), "failure", "failures");
}

std::optional<double> meanMs(const StatementChange& s) {
  if (s.calls <= 0) return std::nullopt;
  return s.totalMs / static_cast<double>(s.calls);
}

std::string statementsResetText(const Comparison& c) {
  return plural(c.statementsReset, "statement", "statements") + " counted less than before (reset) " +
         (c.statementsReset == 1 ? "is" : "are") + " left out";
}

std::string freezeHeading(const Comparison& c) {
  auto freeze = c.newer->freezeMaxAge;
  return "reaches autovacuum_freeze_max_age" + (freeze ? " (" + groupDigits(*freeze) + ")" : std::string());
}

std::string freezeText(const Comparison& c, const XidGrowth& x) {
  if (!x.freezeMaxAge) return "\u2013 (settings not collected)";
  return projectionText(c, x.age.perDay, x.toFreezeMaxAge, x.pastFreezeMaxAge);
}

std::string limitText(const SequenceGrowth& s) {
  return groupDigits(s.limit) + (s.limitByColumn ? " (" + s.columnType + " column)" : std::string(" (sequence)"));
}

std::string uncomparedText(const Comparison& c) {
  return listed("Not compared, collected in one snapshot only", c.uncomparedChecks);
}

std::string appearedText(const Comparison& c) { return listed("Databases that appeared", c.databasesAppeared); }

std::string goneText(const Comparison& c) { return listed("Databases that are gone", c.databasesGone); }

std::string settingText(const std::optional<std::string>& value) { return value.value_or("(none)"); }

}  // namespace inspect
