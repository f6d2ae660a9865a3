// SPDX-License-Identifier: Apache-2.0
#include "inspect/compare/compare_tables.hpp"

#include "inspect/compare/compare_wording.hpp"
#include "inspect/text/numbers.hpp"

namespace inspect {
namespace {

using enum ColumnKind;

std::string stateText(std::optional<Severity> s, const std::string& note) {
  return note.empty() ? gradeText(s) : gradeText(s) + ": " + note;
}

std::string shareText(std::optional<double> share) { return share ? formatPercent(*share) : "\u2013"; }

std::string bytesText(std::optional<double> bytes) {
  return bytes ? bytesFigure(*bytes) : "\u2013";
}

}  // namespace

TextTable findingsTable(const Comparison& c) {
  TextTable t{{"change", "check", "object", "before", "after"}, {Name, Name, Name, Note, Note}, {}};
  for (const FindingChange& f : c.findings) {
    t.rows.push_back({std::string(changeName(f.change)), std::string(checks::name(f.check)), f.object,
                      stateText(f.before, f.noteBefore), stateText(f.after, f.noteAfter)});
  }
  return t;
}

TextTable ratesTable(const Comparison& c) {
  TextTable t{{"database", "commits/s", "rollbacks/s", "rolled back", "deadlocks", "temp files/h", "temp bytes/h", "hit ratio"},
              {Name, Figure, Figure, Figure, Figure, Figure, Figure, Figure},
              {}};
  for (const DatabaseRates& r : c.rates) {
    if (!r.reset.empty()) {
      t.rows.push_back({r.database});
      t.rows.back().resize(t.headings.size(), "reset");
      continue;
    }
    t.rows.push_back({r.database, figure(r.commitsPerSecond), figure(r.rollbacksPerSecond), shareText(r.rollbackShare),
                      r.deadlocks ? groupDigits(*r.deadlocks) : "\u2013", figure(r.tempFilesPerHour),
                      bytesText(r.tempBytesPerHour), shareText(r.hitRatio)});
  }
  return t;
}

TextTable statementsTable(const Comparison& c) {
  TextTable t{{"database", "calls", "time (ms)", "mean (ms)", "statement", "note"}, {Name, Figure, Figure, Figure, Statement, Note}, {}};
  for (const StatementChange& s : c.statements) {
    t.rows.push_back({s.database, groupDigits(s.calls), figure(s.totalMs), figure(meanMs(s)), s.query,
                      s.fromZero ? std::string(kFromZero) : ""});
  }
  return t;
}

TextTable growthTable(const std::vector<Growth>& growth, std::string_view what, bool bytes) {
  TextTable t{{std::string(what), "before", "after", "change", "per day"}, {Name, Figure, Figure, Figure, Figure}, {}};
  auto value = [&](int64_t v) { return bytes ? formatBytes(v) : groupDigits(v); };
  auto change = [&](double v) { return bytes ? signedBytes(v) : signedCount(v); };
  for (const Growth& g : growth) {
    t.rows.push_back({g.name, value(g.before), value(g.after),
                      change(static_cast<double>(g.after) - static_cast<double>(g.before)), change(g.perDay)});
  }
  return t;
}

TextTable xidTable(const Comparison& c) {
  TextTable t{{"database", "age", "per day", freezeHeading(c), "reaches the stop limit (" + groupDigits(kXidStopLimit) + ")"},
              {Name, Figure, Figure, Name, Name},
              {}};
  for (const XidGrowth& x : c.xids) {
    t.rows.push_back({x.age.name, groupDigits(x.age.after), signedCount(x.age.perDay), freezeText(c, x),
                      projectionText(c, x.age.perDay, x.toStopLimit, false)});
  }
  return t;
}

TextTable sequencesTable(const Comparison& c) {
  TextTable t{{"sequence", "before", "after", "per day", "limit", "runs out"}, {Name, Figure, Figure, Figure, Name, Name}, {}};
  for (const SequenceGrowth& s : c.sequences) {
    t.rows.push_back({s.value.name, groupDigits(s.value.before), groupDigits(s.value.after), signedCount(s.value.perDay),
                      limitText(s), projectionText(c, s.value.perDay, s.toLimit, s.value.after >= s.limit)});
  }
  return t;
}

TextTable settingsTable(const Comparison& c) {
  TextTable t{{"setting", "before", "after", "source"}, {Name, Name, Name, Name}, {}};
  for (const SettingChange& s : c.settings) t.rows.push_back({s.name, settingText(s.before), settingText(s.after), s.source});
  return t;
}

}  // namespace inspect
