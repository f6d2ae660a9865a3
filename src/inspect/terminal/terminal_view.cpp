// SPDX-License-Identifier: Apache-2.0
#include "inspect/terminal/terminal_view.hpp"

#include <algorithm>

#include "inspect/facts/snapshot_facts.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/terminal/terminal_table.hpp"
#include "inspect/text/terminal_text.hpp"
#include "inspect/text/wording.hpp"

namespace inspect {
namespace {

constexpr size_t kShownRows = 5;   // rows of a finding on the terminal
constexpr size_t kCellWidth = 40;  // columns of a table cell; longer texts wrap
constexpr size_t kNoteWidth = 80;  // of a note or a message
constexpr size_t kFactWidth = 60;  // of a server fact
constexpr size_t kListedDatabases = 12;

// Statement texts may be cut: they are long, and no command takes them.
bool mayBeCut(std::string_view column) { return column == "query" || column == "last_query"; }

// ANSI select-graphic-rendition codes of the severities, most severe first.
constexpr std::string_view kSeverityColors[] = {"1;31", "1;33", "36", "34"};

std::string fit(std::string_view s, size_t width = kFactWidth) { return fitToWidth(s, width).text; }

std::string serverLine(const Document& s) {
  std::string host = s.host.empty() ? "an unnamed host" : fit(s.host);
  return "PostgreSQL " + fit(s.meta.serverVersion) + " on " + host + ", " +
         (s.meta.inRecovery ? "standby" : "primary") + ", read as " + fit(s.meta.connectedAs) + " (" +
         std::string(roleText(s.meta)) + "), collected " + fit(s.collectedAt);
}

std::string databasesLine(const Document& s, const SnapshotFacts& facts) {
  std::string line = "Databases (" + std::to_string(s.databases.size()) + "):";
  if (s.databases.empty()) return line + " none visited";
  for (size_t i = 0; i < s.databases.size() && i < kListedDatabases; ++i) {
    const DatabaseSection& db = s.databases[i];
    line += (i == 0 ? " " : ", ") + fitToWidth(db.name, SIZE_MAX).text;
    if (db.connectError) {
      line += " (not visited)";
    } else if (const auto& inv = facts.databases[i].inventory) {
      line += " " + fit(inv->size, 16);
    }
  }
  if (s.databases.size() > kListedDatabases) line += ", … " + std::to_string(s.databases.size() - kListedDatabases) + " more";
  return line;
}

// The shown rows of a finding as an aligned table: the database (when they
// come from several), the result's columns, the note.
std::string rowsTable(const Finding& f, bool withDatabase) {
  const Table& first = *f.rows.front().table;
  size_t shown = std::min(f.rows.size(), kShownRows);
  bool notes = std::any_of(f.rows.begin(), f.rows.begin() + static_cast<std::ptrdiff_t>(shown),
                           [](const FlaggedRow& r) { return !r.note().empty(); });
  std::vector<TextColumn> columns;
  if (withDatabase) columns.push_back({"database", kCellWidth});
  for (const std::string& c : first.columns()) columns.push_back({c, kCellWidth, false, mayBeCut(c)});
  if (notes) columns.push_back({"note", kNoteWidth});

  std::vector<std::vector<std::string>> texts(shown);
  for (size_t i = 0; i < shown; ++i) {
    const FlaggedRow& fr = f.rows[i];
    if (withDatabase) texts[i].push_back(fr.database ? fr.database->name : "");
    for (const std::string& c : first.columns()) {
      std::string_view v = fr.table->text(fr.row, c);
      auto readable = readableCell(c, v);
      texts[i].push_back(readable ? readable->text : std::string(v));
    }
    if (notes) texts[i].push_back(std::string(fr.note()));
  }
  // Columns of numbers line up on the right; the database's and the note never do.
  for (size_t c = withDatabase ? 1 : 0; c < first.columns().size() + (withDatabase ? 1 : 0); ++c) {
    std::vector<std::string_view> values;
    for (size_t i = 0; i < shown; ++i) values.push_back(texts[i][c]);
    columns[c].right = numericColumn(values);
  }
  std::string out = textTable(columns, texts);
  if (f.rows.size() > shown) out += "  … " + plural(f.rows.size() - shown, "more row", "more rows") + "\n";
  return out;
}

// label + text, wrapped at kLineWidth with the label's width as indent.
std::string wrapped(std::string_view label, std::string_view text) {
  constexpr size_t kLineWidth = 100;
  std::string out(label), indent(label.size(), ' ');
  size_t col = label.size();
  bool first = true;
  while (!text.empty()) {
    size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    Fitted w = fitToWidth(word, SIZE_MAX);
    if (!first && col + 1 + w.width > kLineWidth) {
      out += "\n" + indent;
      col = indent.size();
    } else if (!first) {
      out += ' ';
      ++col;
    }
    out += w.text;
    col += w.width;
    first = false;
  }
  return out + "\n";
}

// The fix SQL of the shown rows, each line made safe for the terminal.
std::string fixBlock(const Finding& f) {
  std::string sql = fixScript(f, kShownRows);
  if (sql.empty()) return "";
  std::string out = "  Fix:\n";
  size_t start = 0;
  while (start < sql.size()) {
    size_t nl = sql.find('\n', start);
    std::string_view line = std::string_view(sql).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    out += "    " + fitToWidth(line, SIZE_MAX).text + "\n";
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (f.rows.size() > kShownRows) out += "    -- … and the fixes of the other rows: the HTML view has them all\n";
  return out;
}

std::string findingText(const Finding& f, const Painter& paint) {
  size_t sev = static_cast<size_t>(f.severity);
  std::string label(severityName(f.severity));
  std::transform(label.begin(), label.end(), label.begin(), [](char c) { return static_cast<char>(c - 'a' + 'A'); });
  label.resize(11, ' ');
  std::string out = paint(kSeverityColors[sev], label) + " " + paint(kBold, f.rule->title) + "\n";
  std::vector<const DatabaseSection*> dbs = databasesOf(f);
  out += "  " + std::string(f.rule->name()) + " in " + fitToWidth(whereText(dbs), SIZE_MAX).text + ": " +
         plural(f.rows.size(), "row", "rows") + "\n";
  out += rowsTable(f, dbs.size() > 1);
  out += fixBlock(f);
  out += wrapped("  Why: ", f.rule->why);
  out += wrapped("  Do:  ", f.rule->action) + "\n";
  return out;
}

std::string gapLine(const Gap& g) {
  std::string where = fitToWidth(whereText(g), SIZE_MAX).text;
  if (g.check.empty()) return "  " + where + ": not visited: " + fit(g.message, kNoteWidth) + "\n";
  std::string line = "  " + fit(g.check) + " in " + where + ": ";
  if (!g.failed) return line + "not run: " + fit(g.message, kNoteWidth) + "\n";
  line += fit(g.message, kNoteWidth);
  if (!g.code.empty()) line += " (SQLSTATE " + fit(g.code, 16) + ")";
  return line + "\n";
}

std::string hiddenLine(const Hidden& h) {
  std::string line = "  " + std::string(h.rule->name()) + " " + fitToWidth(h.object, SIZE_MAX).text + " (" +
                     std::string(severityName(h.severity)) + "): " + fit(h.by->reason, kNoteWidth);
  if (!h.by->until.empty()) line += ", until " + h.by->until;
  return line + " [" + fitToWidth(h.by->origin, SIZE_MAX).text + "]\n";
}

}  // namespace

std::string renderTerminal(const Document& s, const Review& r, bool color) {
  Painter paint(color);
  std::string out = paint(kBold, serverLine(s)) + "\n" + databasesLine(s, factsOf(s)) + "\n\n";
  if (r.findings.empty()) out += "No findings.\n\n";
  for (const Finding& f : r.findings) out += findingText(f, paint);
  if (!r.hidden.empty()) {
    out += paint(kBold, "Hidden by acknowledgement (" + std::to_string(r.hidden.size()) + ")") + "\n";
    for (const Hidden& h : r.hidden) out += hiddenLine(h);
    out += "\n";
  }
  if (!r.expired.empty()) {
    out += paint(kBold, "Acknowledgements that ran out (" + std::to_string(r.expired.size()) + "): shown again above") + "\n";
    for (const Hidden& h : r.expired) out += hiddenLine(h);
    out += "\n";
  }
  if (!r.gaps.empty()) {
    out += paint(kBold, "Not collected (" + std::to_string(r.gaps.size()) + ")") + "\n";
    for (const Gap& g : r.gaps) out += gapLine(g);
    out += "\n";
  }
  if (!r.partlySeen.empty()) {
    out += paint(kBold, "Seen in part (" + std::to_string(r.partlySeen.size()) + ")") + "\n";
    for (const PartlySeen& p : r.partlySeen) out += wrapped("  ", checkNames(p.checks) + ":") + wrapped("    ", p.why);
    out += "\n";
  }
  if (!r.underThresholds.empty()) {
    out += paint(kBold, "Under the thresholds (" + std::to_string(r.underThresholds.size()) + ")") + "\n";
    for (const UnderThresholds& u : r.underThresholds) {
      out += wrapped("  " + std::string(u.rule->name()) + " in " + fitToWidth(whereText(u.database), SIZE_MAX).text + ": ",
                     u.note);
    }
    out += "\n";
  }
  if (!r.healthy.empty()) out += wrapped(healthyLine(r) + ": ", healthyNames(r)) + "\n";
  out += paint(kBold, countsLine(r)) + "\n";
  return out;
}

}  // namespace inspect
