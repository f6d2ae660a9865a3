// SPDX-License-Identifier: Apache-2.0
#include "inspect/terminal/terminal_table.hpp"

#include <algorithm>
#include <string_view>

#include "inspect/text/terminal_text.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/text/wording.hpp"

namespace inspect {
namespace {

// Columns a cell of each kind takes before it wraps (or is cut).
constexpr size_t kTableNameWidth = 40;
constexpr size_t kTableNoteWidth = 50;
constexpr size_t kTableFigureWidth = 24;
constexpr size_t kTableStatementWidth = 60;

// A cell as the lines it takes: cut at the width where it may be, wrapped
// where it may not, after a blank where one comes late enough in the line.
std::vector<Fitted> cellLines(std::string_view text, size_t width, bool cut) {
  if (cut) return {fitToWidth(text, width)};
  std::vector<Fitted> lines;
  do {
    std::string_view rest = text;
    Fitted piece = wrapToWidth(rest, width);
    size_t blank = text.substr(0, text.size() - rest.size()).find_last_of(' ');
    if (!rest.empty() && blank != std::string_view::npos && blank >= width / 2) {
      rest = text.substr(blank + 1);
      std::string_view head = text.substr(0, blank + 1);
      piece = wrapToWidth(head, width);
    }
    text = rest;
    lines.push_back(std::move(piece));
  } while (!text.empty());
  return lines;
}

}  // namespace

std::string textTable(const std::vector<TextColumn>& columns, const std::vector<std::vector<std::string>>& rows) {
  size_t cols = columns.size();
  std::vector<size_t> widths(cols, 0);
  // cells[row][col], the header first, as the lines each takes.
  std::vector<std::vector<std::vector<Fitted>>> cells(rows.size() + 1, std::vector<std::vector<Fitted>>(cols));
  for (size_t c = 0; c < cols; ++c) {
    cells[0][c] = cellLines(columns[c].header, columns[c].width, false);
    for (size_t i = 0; i < rows.size(); ++i) cells[i + 1][c] = cellLines(rows[i][c], columns[c].width, columns[c].cut);
    for (const auto& row : cells) {
      for (const Fitted& line : row[c]) widths[c] = std::max(widths[c], line.width);
    }
  }
  std::string out;
  for (const auto& row : cells) {
    size_t height = 0;
    for (const auto& cell : row) height = std::max(height, cell.size());
    for (size_t l = 0; l < height; ++l) {
      std::string line = " ";
      for (size_t c = 0; c < cols; ++c) {
        Fitted piece = l < row[c].size() ? row[c][l] : Fitted{"", 0};
        std::string pad(widths[c] - piece.width, ' ');
        line += " " + (columns[c].right ? pad + piece.text : piece.text + pad);
        if (c + 1 < cols) line += " ";
      }
      line.erase(line.find_last_not_of(' ') + 1);
      out += line + "\n";
    }
  }
  return out;
}

std::string textTable(TextTable t, size_t maxRows) {
  std::vector<TextColumn> columns;
  for (size_t i = 0; i < t.headings.size(); ++i) {
    switch (t.kinds[i]) {
      case ColumnKind::Name: columns.push_back({t.headings[i], kTableNameWidth}); break;
      case ColumnKind::Figure: columns.push_back({t.headings[i], kTableFigureWidth, true}); break;
      case ColumnKind::Note: columns.push_back({t.headings[i], kTableNoteWidth}); break;
      case ColumnKind::Statement: columns.push_back({t.headings[i], kTableStatementWidth, false, true}); break;
    }
  }
  size_t more = t.rows.size() > maxRows ? t.rows.size() - maxRows : 0;
  t.rows.resize(t.rows.size() - more);
  std::string out = textTable(columns, t.rows);
  if (more > 0) out += "  \u2026 " + plural(more, "more row", "more rows") + " (the HTML view has them all)\n";
  return out;
}

}  // namespace inspect
