// SPDX-License-Identifier: Apache-2.0
#include "inspect/machine/nagios_report.hpp"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <vector>

#include "base/quote.hpp"
#include "inspect/text/terminal_text.hpp"
#include "inspect/facts/timestamps.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/text/wording.hpp"

namespace inspect {
namespace {

using enum Severity;

constexpr std::string_view kService = "BRIVANE-OSTREL";
constexpr size_t kListedFindings = 3;  // named in the status line
constexpr size_t kDetailLines = 5;     // findings on the lines after it
constexpr size_t kListedObjects = 3;   // of a finding on its line
constexpr size_t kTextWidth = 60;      // columns of one text of the snapshot
constexpr size_t kMessageWidth = 200;  // of an error message

// A text of the snapshot made fit for a plugin's output: escaped as on the
// terminal, so that no line break or control character gets through, cut
// to width, and without "|", which would start the performance data.
std::string pluginText(std::string_view s, size_t width = kTextWidth) {
  std::string out;
  for (char c : fitToWidth(s, width).text) {
    if (c == '|') {
      out += "\\x7c";
    } else {
      out += c;
    }
  }
  return out;
}

std::string statusLine(PluginState state, std::string_view text, std::string_view perf) {
  static constexpr std::string_view kStates[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  return std::string(kService) + " " + std::string(kStates[static_cast<int>(state)]) + " - " + std::string(text) +
         (perf.empty() ? "" : " | " + std::string(perf)) + "\n";
}

size_t count(const Review& r, Severity s) { return r.counts[static_cast<size_t>(s)]; }

// Counts as the guidelines write performance data: label=value;warn;crit;min.
std::string perfData(const Review& r, int64_t age) {
  std::string out;
  for (size_t s = 0; s < kSeverities; ++s) {
    out += std::string(severityName(static_cast<Severity>(s))) + "=" + std::to_string(r.counts[s]) + ";;;0 ";
  }
  return out + "hidden=" + std::to_string(r.hidden.size()) + ";;;0 not_collected=" + std::to_string(r.gaps.size()) +
         ";;;0 age=" + std::to_string(age) + "s";
}

// "dead_tuples in database shop"
std::string placeOf(const Finding& f) {
  return std::string(f.rule->name()) + " in " + pluginText(whereText(databasesOf(f)));
}

// "2 warnings, 1 suggestion": the grades that have findings.
std::string counted(const Review& r, std::initializer_list<Severity> grades) {
  static constexpr std::string_view kMany[] = {"critical", "warnings", "suggestions", "information"};
  std::string out;
  for (Severity s : grades) {
    if (count(r, s) > 0) {
      out += (out.empty() ? "" : ", ") + plural(count(r, s), severityName(s), kMany[static_cast<size_t>(s)]);
    }
  }
  return out;
}

// "1 critical, 4 warnings: settings in the cluster", naming the findings
// of the worst grade; "no critical or warning findings (3 suggestions)".
std::string summary(const Review& r) {
  std::string out = counted(r, {Critical, Warning});
  if (out.empty()) {
    out = "no critical or warning findings";
    if (!r.findings.empty()) out += " (" + counted(r, {Suggestion, Information}) + ")";
  } else {
    Severity worst = r.findings.front().severity;
    size_t named = 0, worstCount = count(r, worst);
    for (const Finding& f : r.findings) {
      if (f.severity != worst || named == kListedFindings) break;
      out += (named++ == 0 ? ": " : ", ") + placeOf(f);
    }
    if (worstCount > named) out += ", \u2026 " + std::to_string(worstCount - named) + " more";
  }
  if (!r.gaps.empty()) out += "; " + std::to_string(r.gaps.size()) + " not collected";
  return out;
}

// "CRITICAL", "WARNING", …
std::string gradeWord(Severity s) {
  std::string grade(severityName(s));
  for (char& c : grade) c = static_cast<char>(c - 'a' + 'A');
  return grade;
}

// "CRITICAL settings in the cluster: Settings that … (fsync, full_page_writes)"
std::string detailLine(const Finding& f) {
  std::string line = gradeWord(f.severity) + " " + placeOf(f) + ": " + std::string(f.rule->title);
  std::vector<std::string_view> objects;
  for (const FlaggedRow& row : f.rows) {
    if (!row.object().empty() && std::find(objects.begin(), objects.end(), row.object()) == objects.end()) {
      objects.push_back(row.object());
    }
  }
  for (size_t i = 0; i < objects.size() && i < kListedObjects; ++i) line += (i == 0 ? " (" : ", ") + pluginText(objects[i]);
  if (objects.size() > kListedObjects) line += ", \u2026 " + std::to_string(objects.size() - kListedObjects) + " more";
  if (!objects.empty()) line += ")";
  return line + "\n";
}

}  // namespace

PluginReport renderNagios(const Document& d, const Review& r, int64_t now, base::Duration maxAge) {
  auto collected = parseTimestamp(d.collectedAt);
  if (!collected) return nagiosUnknown("the snapshot's time cannot be read: " + base::quoteShort(d.collectedAt));
  int64_t age = now - *collected;
  if (age > std::chrono::duration_cast<std::chrono::seconds>(maxAge).count()) {
    std::string text = "the snapshot was collected " + pluginText(d.collectedAt) + ", " +
                       plural(static_cast<size_t>(age / 3600), "hour", "hours") + " ago: older than -max-age " +
                       base::formatDuration(maxAge);
    return {PluginState::Unknown, statusLine(PluginState::Unknown, text, "age=" + std::to_string(age) + "s")};
  }
  PluginState state = count(r, Critical) > 0  ? PluginState::Critical
                      : count(r, Warning) > 0 ? PluginState::Warning
                                              : PluginState::Ok;
  std::string text = statusLine(state, summary(r), perfData(r, age));
  for (size_t i = 0; i < r.findings.size() && i < kDetailLines; ++i) text += detailLine(r.findings[i]);
  if (r.findings.size() > kDetailLines) {
    text += "\u2026 " + plural(r.findings.size() - kDetailLines, "more finding", "more findings") + "\n";
  }
  return {state, std::move(text)};
}

PluginReport renderFleetNagios(const Fleet& fleet, const FleetStatus& status) {
  if (status.servers.empty()) {
    return nagiosUnknown(fleet.unreadable.empty() ? "no snapshot found" : "no snapshot could be read: " + fleet.unreadable.front().error);
  }
  auto stateOf = [](const ServerStatus& s) {
    return s.worst == Critical ? PluginState::Critical : s.worst == Warning ? PluginState::Warning : PluginState::Ok;
  };
  size_t critical = 0, warning = 0;
  for (const ServerStatus& s : status.servers) {
    critical += stateOf(s) == PluginState::Critical ? 1 : 0;
    warning += stateOf(s) == PluginState::Warning ? 1 : 0;
  }
  // Servers come worst first.
  const ServerStatus& worst = status.servers.front();
  PluginState state = stateOf(worst);
  std::string text = plural(status.servers.size(), "server", "servers") + ", " + std::to_string(critical) + " critical, " +
                     std::to_string(warning) + " warning, " + std::to_string(status.stale) + " stale";
  if (!fleet.unreadable.empty()) text += ", " + plural(fleet.unreadable.size(), "file unreadable", "files unreadable");
  if (state != PluginState::Ok) {
    text = pluginText(serverName(worst.server->latest.identity)) + ": " + worst.worstTitle + "; " + text;
  } else if (!fleet.unreadable.empty()) {
    // A file that cannot be read may hold what is wrong with its server.
    state = PluginState::Warning;
    text = pluginText(fleet.unreadable.front().error) + "; " + text;
  }
  std::string perf = "servers=" + std::to_string(status.servers.size()) + ";;;0 critical=" + std::to_string(critical) +
                     ";;;0 warning=" + std::to_string(warning) + ";;;0 stale=" + std::to_string(status.stale) +
                     ";;;0 unreadable=" + std::to_string(fleet.unreadable.size()) + ";;;0";
  std::string out = statusLine(state, text, perf);
  size_t listed = 0;
  for (const ServerStatus& s : status.servers) {
    if (stateOf(s) == PluginState::Ok || listed == kDetailLines) break;
    out += gradeWord(*s.worst) + " " + pluginText(serverName(s.server->latest.identity)) + ": " + s.worstTitle + "\n";
    ++listed;
  }
  for (size_t i = 0; i < fleet.unreadable.size() && i < kDetailLines; ++i) {
    out += "WARNING unreadable: " + pluginText(fleet.unreadable[i].error, kMessageWidth) + "\n";
  }
  if (fleet.unreadable.size() > kDetailLines) {
    out += "\u2026 " + plural(fleet.unreadable.size() - kDetailLines, "more file unreadable", "more files unreadable") + "\n";
  }
  return {state, std::move(out)};
}

PluginReport nagiosUnknown(std::string_view why) {
  return {PluginState::Unknown, statusLine(PluginState::Unknown, pluginText(why, kMessageWidth), "")};
}

}  // namespace inspect
