// SPDX-License-Identifier: Apache-2.0
#include "inspect/html/html_blocks.hpp"

#include <algorithm>

#include "inspect/html/html_text.hpp"

namespace inspect {

// Every row of the table. The kind of change and "reset" get a class of
// their own, so the page can mark them.
void appendTextTable(std::string& out, const TextTable& t, const std::vector<std::string>& rowLinks) {
  out += "<div class=\"scroll\"><table><thead><tr>";
  for (size_t i = 0; i < t.headings.size(); ++i) {
    // The kinds run parallel to the headings and to the cells of each row, so t.kinds needs an
    // entry for every column.
    out += t.kinds[i] == ColumnKind::Figure ? "<th class=\"r\">" : "<th>";
    appendHtml(out, t.headings[i]);
    out += "</th>";
  }
  out += "</tr></thead><tbody>\n";
  for (size_t r = 0; r < t.rows.size(); ++r) {
    const auto& row = t.rows[r];
    out += "<tr>";
    for (size_t i = 0; i < row.size(); ++i) {
      std::string cls = t.kinds[i] == ColumnKind::Figure ? "r" : "";
      if (t.kinds[i] == ColumnKind::Figure && row[i] == "reset") cls += " reset";
      // The words of a first column called "change" become a class: "grade up" gives "change
      // grade-up", which the style sheet colours. Without the hyphen it would be two classes,
      // "grade" and "up". The class is written as it stands, so such a column must hold fixed
      // words.
      if (i == 0 && t.headings[0] == "change") {
        std::string change = row[i];
        std::replace(change.begin(), change.end(), ' ', '-');
        cls = "change " + change;
      }
      out += cls.empty() ? "<td>" : "<td class=\"" + cls + "\">";
      // rowLinks may be shorter than the table or empty; rows beyond its end get plain text.
      bool link = i == 0 && r < rowLinks.size();
      if (link) out += "<a href=\"#" + html(rowLinks[r]) + "\">";
      appendHtml(out, row[i]);
      out += link ? "</a></td>" : "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

void appendParagraph(std::string& out, std::string_view text, std::string_view cssClass) {
  // Callers can pass a text that may be empty without testing it first.
  if (text.empty()) return;
  out += cssClass.empty() ? "<p>" : "<p class=\"" + std::string(cssClass) + "\">";
  appendHtml(out, text);
  out += "</p>\n";
}

// Charts side by side, where there are any.
void appendChartRow(std::string& out, const std::vector<std::string>& charts) {
  // The charts are joined first, so a list of nothing but empty strings leaves no empty box
  // behind.
  std::string all;
  for (const std::string& c : charts) all += c;
  if (!all.empty()) out += "<div class=\"charts\">" + all + "</div>\n";
}

// The title is escaped but the id is not, so an id must be a fixed text or one built from a
// number.
void openSection(std::string& out, std::string_view id, std::string_view title) {
  out += "<section id=\"" + std::string(id) + "\"><h2>";
  appendHtml(out, title);
  out += "</h2>\n";
}

}  // namespace inspect
