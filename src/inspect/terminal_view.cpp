// SPDX-License-Identifier: Apache-2.0
#include "inspect/terminal_view.hpp"

#include <algorithm>

#include "inspect/check_rows.hpp"
#include "inspect/numbers.hpp"
#include "inspect/terminal_text.hpp"
#include "inspect/wording.hpp"

namespace inspect {
namespace {

constexpr size_t kShownRows = 5;    // rows of a finding on the terminal
constexpr size_t kCellWidth = 40;   // columns of a table cell at most
constexpr size_t kNoteWidth = 80;   // of a note or a message
constexpr size_t kFactWidth = 60;   // of a server fact or a name
constexpr size_t kListedDatabases = 12;

// ANSI select-graphic-rendition codes of the severities, most severe first.
constexpr std::string_view kSeverityColors[] = {"1;31", "1;33", "36", "34"};
constexpr std::string_view kBold = "1";

class Painter {
 public:
  explicit Painter(bool on) : on_(on) {}
  std::string operator()(std::string_view code, std::string_view text) const {
    if (!on_) return std::string(text);
    return "\x1b[" + std::string(code) + "m" + std::string(text) + "\x1b[0m";
  }

 private:
  bool on_;
};

std::string fit(std::string_view s, size_t width = kFactWidth) { return fitToWidth(s, width).text; }

std::string serverLine(const Document& s) {
  std::string host = s.host.empty() ? "an unnamed host" : fit(s.host);
  return "PostgreSQL " + fit(s.meta.serverVersion) + " on " + host + ", " +
         (s.meta.inRecovery ? "standby" : "primary") + ", read as " + fit(s.meta.connectedAs) + " (" + std::string(roleText(s.meta)) + ")" +
         ", collected " + fit(s.collectedAt);
}

std::string databasesLine(const Document& s) {
  std::string line = "Databases (" + std::to_string(s.databases.size()) + "):";
  if (s.databases.empty()) return line + " none visited";
  for (size_t i = 0; i < s.databases.size() && i < kListedDatabases; ++i) {
    const DatabaseSection& db = s.databases[i];
    line += (i == 0 ? " " : ", ") + fit(db.name);
    auto inv = rowsOf<checks::Id::InvDb>(db.results);
    if (db.connectError) {
      line += " (not visited)";
    } else if (inv && inv->size() > 0) {
      line += " " + fit(inv->text(0, "size"), 16);
    }
  }
  if (s.databases.size() > kListedDatabases) line += ", … " + std::to_string(s.databases.size() - kListedDatabases) + " more";
  return line;
}

std::string where(const DatabaseSection* db) { return fit(whereText(db)); }

// The flagged rows as an aligned table, indented by two blanks.
std::string rowsTable(const Finding& f) {
  const Table& t = *f.table;
  size_t shown = std::min(f.flags.size(), kShownRows);
  bool notes = std::any_of(f.flags.begin(), f.flags.begin() + static_cast<std::ptrdiff_t>(shown),
                           [](const Flag& fl) { return !fl.note.empty(); });
  size_t cols = t.columns().size() + (notes ? 1 : 0);
  std::vector<std::vector<Fitted>> grid(shown + 1);
  std::vector<bool> right(cols, false);
  for (size_t c = 0; c < cols; ++c) {
    bool isNote = c == t.columns().size();
    grid[0].push_back(fitToWidth(isNote ? "note" : t.columns()[c], kCellWidth));
    std::vector<std::string> texts;
    for (size_t i = 0; i < shown; ++i) {
      const Flag& fl = f.flags[i];
      if (isNote) {
        texts.push_back(fl.note);
      } else {
        std::string_view v = t.text(fl.row, c);
        texts.push_back(readableBytes(t.columns()[c], v).value_or(std::string(v)));
      }
    }
    right[c] = !isNote && numericColumn(std::vector<std::string_view>(texts.begin(), texts.end()));
    for (size_t i = 0; i < shown; ++i) grid[i + 1].push_back(fitToWidth(texts[i], isNote ? kNoteWidth : kCellWidth));
  }
  std::vector<size_t> widths(cols, 0);
  for (const auto& row : grid) {
    for (size_t c = 0; c < cols; ++c) widths[c] = std::max(widths[c], row[c].width);
  }
  std::string out;
  for (const auto& row : grid) {
    std::string line = " ";
    for (size_t c = 0; c < cols; ++c) {
      std::string pad(widths[c] - row[c].width, ' ');
      line += " " + (right[c] ? pad + row[c].text : row[c].text + pad);
      if (c + 1 < cols) line += " ";
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  if (f.flags.size() > shown) out += "  … " + plural(f.flags.size() - shown, "more row", "more rows") + "\n";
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
    size_t width = fitToWidth(word, kLineWidth).width;
    if (!first && col + 1 + width > kLineWidth) {
      out += "\n" + indent;
      col = indent.size();
    } else if (!first) {
      out += ' ';
      ++col;
    }
    out += word;
    col += width;
    first = false;
  }
  return out + "\n";
}

std::string findingText(const Finding& f, const Painter& paint) {
  size_t sev = static_cast<size_t>(f.severity);
  std::string label(severityName(f.severity));
  std::transform(label.begin(), label.end(), label.begin(), [](char c) { return static_cast<char>(c - 'a' + 'A'); });
  label.resize(11, ' ');
  std::string out = paint(kSeverityColors[sev], label) + " " + paint(kBold, f.rule->title) + "\n";
  size_t rows = f.table->rowCount();
  out += "  " + std::string(f.rule->name()) + " in " + where(f.database) + ": " + rowsText(f.flags.size(), rows) + "\n";
  out += rowsTable(f);
  out += wrapped("  Why: ", f.rule->why);
  out += wrapped("  Do:  ", f.rule->action) + "\n";
  return out;
}

std::string gapLine(const Gap& g) {
  if (g.check.empty()) return "  " + where(g.database) + ": not visited: " + fit(g.message, kNoteWidth) + "\n";
  std::string line = "  " + fit(g.check) + " in " + where(g.database) + ": ";
  if (!g.failed) return line + "not run: " + fit(g.message, kNoteWidth) + "\n";
  line += fit(g.message, kNoteWidth);
  if (!g.code.empty()) line += " (SQLSTATE " + fit(g.code, 16) + ")";
  return line + "\n";
}

}  // namespace

std::string renderTerminal(const Document& s, const Review& r, bool color) {
  Painter paint(color);
  std::string out = paint(kBold, serverLine(s)) + "\n" + databasesLine(s) + "\n\n";
  if (r.findings.empty()) out += "No findings.\n\n";
  for (const Finding& f : r.findings) out += findingText(f, paint);
  if (!r.gaps.empty()) {
    out += paint(kBold, "Not collected (" + std::to_string(r.gaps.size()) + ")") + "\n";
    for (const Gap& g : r.gaps) out += gapLine(g);
    out += "\n";
  }
  out += paint(kBold, countsLine(r)) + "\n";
  return out;
}

}  // namespace inspect
