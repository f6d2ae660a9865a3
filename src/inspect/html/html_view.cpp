// SPDX-License-Identifier: Apache-2.0
#include "inspect/html/html_view.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_set>

#include "inspect/facts/snapshot_facts.hpp"
#include "inspect/html/charts.hpp"
#include "inspect/html/html_page.hpp"
#include "inspect/html/html_text.hpp"
#include "inspect/text/page_out.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/text/terminal_text.hpp"
#include "inspect/text/wording.hpp"

namespace inspect {
namespace {


// Writes the page of one snapshot and its review: header, navigation, summary with charts, a card
// for each finding, lists of what was hidden or not judged, then the full results of the cluster
// and each database. factsOf supplies the figures for header and charts, while Anchors makes the
// ids that tie cards, results and databases together from the places of objects in the document
// and the review. Tables and cards add to the text of one PageOut and call pass() as they go, so
// that long results leave in pieces.
constexpr size_t kCardRows = 50;      // flagged rows a finding shows; the full result has all
// A text of exactly 300 bytes is still shown whole; one of 301 is folded.
constexpr size_t kLongCell = 300;     // bytes: longer texts fold away behind their start
// The width of the start that stays visible, measured by fitToWidth, not in bytes as the limit
// above.
constexpr size_t kPreviewColumns = 90;

std::string h(std::string_view s) { return html(s); }

// The name serves as the class and as the visible word, so the style sheet needs a "sev-" rule for
// each name that severityName returns.
std::string badge(Severity s) {
  std::string name(severityName(s));
  return "<span class=\"badge sev-" + name + "\">" + name + "</span>";
}

// The ids of the page's anchors, and what links to what: a result by its
// place, a finding by its place; the findings of each table and database.
// The ids are made when asked for, so that no id of every result is held.
class Anchors {
 public:
  // A view into the sorted pairs below, not a copy; it must not be used after the Anchors object
  // is gone.
  template <class K>
  using Of = std::span<const std::pair<K, const Finding*>>;

  // Document and review are kept by reference and must outlive this object. Ids come from the
  // addresses of their elements, so neither vector may be changed or moved meanwhile, and a
  // finding or result passed in later must be the element itself, not a copy.
  Anchors(const Document& s, const Review& r) : s_(s), r_(r) {
    for (const Finding& f : r.findings) {
      // A finding's rows come by database and result: each pair is kept
      // once as it comes, not once for each of 100,000 rows.
      for (const FlaggedRow& row : f.rows) {
        // Comparing with the last pair is enough to keep the lists small: 100,000 rows of one
        // table under one finding add a single pair. A pair that comes back after another one is
        // stored again, and sortOut removes it.
        if (byTable_.empty() || byTable_.back() != std::pair(row.table, &f)) byTable_.emplace_back(row.table, &f);
        if (byDatabase_.empty() || byDatabase_.back() != std::pair(row.database, &f)) byDatabase_.emplace_back(row.database, &f);
      }
    }
    sortOut(byTable_);
    sortOut(byDatabase_);
  }
  // A result of the cluster (db null) or of a database.
  std::string result(const DatabaseSection* db, const CheckResult& c) const {
    // The place is the distance of the element from the start of its vector. The fifth result of
    // the third database is "d2-4", the fifth of the cluster "c-4"; the prefix keeps the two from
    // colliding.
    const CheckResults& results = db ? db->results : s_.cluster;
    return (db ? "d" + std::to_string(db - s_.databases.data()) + "-" : std::string("c-")) +
           std::to_string(&c - results.data());
  }
  // The result a flagged row comes from.
  std::string result(const FlaggedRow& row) const {
    // A row knows its table but not its result, so the result is found by the address of the table
    // it holds. The iterator is used without a test: the row must come from a result of this very
    // document.
    const CheckResults& results = row.database ? row.database->results : s_.cluster;
    auto c = std::find_if(results.begin(), results.end(), [&](const CheckResult& c) { return c.table && &*c.table == row.table; });
    return result(row.database, *c);
  }
  // The first finding of the review gets "f-0". The number is a place, so it can differ between
  // two reviews of the same snapshot.
  std::string finding(const Finding& f) const { return "f-" + std::to_string(&f - r_.findings.data()); }
  // The findings (second) with rows of that table, or of that database
  // (null: the cluster), in the order of the review.
  Of<const Table*> ofTable(const Table* t) const { return of(byTable_, t); }
  // A null pointer is an ordinary key here: rows without a database were stored under it.
  Of<const DatabaseSection*> ofDatabase(const DatabaseSection* db) const { return of(byDatabase_, db); }

 private:
  // Each pair once, by key and then by the finding's place in the review.
  template <class K>
  static void sortOut(std::vector<std::pair<K, const Finding*>>& pairs) {
    // The pointers may belong to different arrays, for which std::less guarantees an order and the
    // plain operator does not. The findings lie in one vector, so ordering their addresses gives
    // the order of the review.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
      return std::less<>()(a.first, b.first) || (a.first == b.first && std::less<>()(a.second, b.second));
    });
    // std::unique removes just neighbours that are equal, which is why the sort has to come first.
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    // Nothing is added after the constructor, so the spare room from growing can be given back.
    pairs.shrink_to_fit();
  }
  template <class K>
  static Of<K> of(const std::vector<std::pair<K, const Finding*>>& pairs, K key) {
    // The comparison looks at the key alone, so the null finding in the value searched for plays
    // no part. It agrees with the order of sortOut, as a binary search requires.
    auto byKey = [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); };
    auto [from, to] = std::equal_range(pairs.begin(), pairs.end(), std::pair<K, const Finding*>(key, nullptr), byKey);
    // A key without findings gives an empty range, which callers can loop over or test with
    // empty().
    return {from, to};
  }

  const Document& s_;
  const Review& r_;
  std::vector<std::pair<const Table*, const Finding*>> byTable_;
  std::vector<std::pair<const DatabaseSection*, const Finding*>> byDatabase_;
};

// A row shown in a table: its result and place, with the database it comes
// from and the rule's note where the table shows them.
struct ShownRow {
  // Rows shown in one table may come from different results, so each carries its own.
  const Table* table;
  size_t row;
  const DatabaseSection* database = nullptr;
  std::optional<std::string_view> note;  // none: no note column
};

// A missing value, a figure with a readable form, a long text and a plain text are written
// differently. The missing value comes first and is kept apart from an empty text: its class makes
// the style sheet show the word NULL, while an empty text leaves an empty cell.
void appendCell(std::string& out, std::string_view column, std::optional<std::string_view> v, bool right) {
  if (!v) {
    out += "<td class=\"nul\"></td>";
    return;
  }
  const char* open = right ? "<td class=\"r\">" : "<td>";
  // The cell shows the readable form, and the value as collected moves into the title with its
  // unit, so the exact figure can still be read.
  if (auto readable = readableCell(column, *v)) {
    out += right ? "<td class=\"r\" title=\"" : "<td title=\"";
    appendHtml(out, *v);
    out += " " + std::string(readable->unit) + "\">" + readable->text + "</td>";
  } else if (v->size() > kLongCell) {
    out += "<td><details class=\"long\"><summary>";
    appendHtml(out, fitToWidth(*v, kPreviewColumns).text);
    out += " (" + plural(v->size(), "byte", "bytes") + ")</summary>";
    appendHtml(out, *v);
    out += "</details></td>";
  } else {
    out += open;
    appendHtml(out, *v);
    out += "</td>";
  }
}

// The rows under the columns of their result (found by name in each), after
// a database column and before a note column where asked. Rows are made as
// they are written (rowAt(i) for i below count): a result of 100,000 rows is
// never held twice.
void appendTable(PageOut& page, const std::vector<std::string>& columns, size_t count,
                 const std::function<ShownRow(size_t)>& rowAt, bool withDatabase, bool withNotes) {
  // rowAt is called once a row for each column and once more for writing: with 5 columns, 6 times.
  // It therefore has to be cheap and return the same row for the same index.
  std::string& out = page.text();
  // Where each column stands in the table of the row at hand.
  const Table* mapped = nullptr;
  // Holds for each column its place in the table last looked at, or nothing where that table lacks
  // it.
  std::vector<std::optional<size_t>> at(columns.size());
  // The places are looked up again only when a row comes from another table than the one before,
  // so rows grouped by table cost one lookup a group. Column names are compared and not positions,
  // because the tables of two databases may differ.
  auto cellOf = [&](const ShownRow& r, size_t c) -> std::optional<std::string_view> {
    if (r.table != mapped) {
      mapped = r.table;
      for (size_t i = 0; i < columns.size(); ++i) at[i] = r.table->column(columns[i]);
    }
    // A column the row's table does not have is shown like a NULL.
    return at[c] ? r.table->cell(r.row, *at[c]) : std::nullopt;
  };
  std::vector<bool> right(columns.size());
  // One vector serves all columns in turn, so at most one view a row is held. The views point into
  // the results, not into the ShownRow that rowAt returned.
  std::vector<std::string_view> values(count);
  for (size_t c = 0; c < columns.size(); ++c) {
    // The whole column has to be seen before the first tag, since heading and cells share one
    // alignment. A NULL goes in as an empty text.
    for (size_t i = 0; i < count; ++i) values[i] = cellOf(rowAt(i), c).value_or(std::string_view());
    right[c] = numericColumn(values);
  }
  out += "<div class=\"scroll\"><table><thead><tr>";
  if (withDatabase) out += "<th>database</th>";
  for (size_t c = 0; c < columns.size(); ++c) {
    out += right[c] ? "<th class=\"r\">" : "<th>";
    appendHtml(out, columns[c]);
    out += "</th>";
  }
  if (withNotes) out += "<th>note</th>";
  out += "</tr></thead><tbody>\n";
  for (size_t i = 0; i < count; ++i) {
    const ShownRow r = rowAt(i);
    out += "<tr>";
    if (withDatabase) {
      out += "<td>";
      // Rows of the cluster have no database and leave the cell empty, which keeps the later
      // columns in line.
      appendHtml(out, r.database ? r.database->name : "");
      out += "</td>";
    }
    // The cells follow the order of columns, as the headings do; both use the same entry of right.
    for (size_t c = 0; c < columns.size(); ++c) appendCell(out, columns[c], cellOf(r, c), right[c]);
    if (withNotes) {
      out += "<td class=\"note\">";
      appendHtml(out, r.note.value_or(""));
      out += "</td>";
    }
    out += "</tr>\n";
    // Called after each row, so even a result of 100,000 rows can leave in pieces.
    page.pass();
  }
  out += "</tbody></table></div>\n";
}

// Facts that are empty in the snapshot drop out in appendFact. Those joined from several parts or
// chosen between two words are written in any case.
void appendHeader(std::string& out, const Document& s, const SnapshotFacts& facts) {
  out += "<header class=\"page\"><h1>PostgreSQL health snapshot</h1><p class=\"sub\">";
  appendHtml(out, s.host.empty() ? "unnamed host" : s.host);
  out += " \u00b7 collected ";
  appendHtml(out, s.collectedAt);
  out += "</p><dl class=\"facts\">";
  appendFact(out, "PostgreSQL", s.meta.serverVersion);
  appendFact(out, "Server", s.meta.inRecovery ? "standby (in recovery)" : "primary");
  appendFact(out, "Read as", s.meta.connectedAs + " (" + std::string(roleText(s.meta)) + ")");
  // The facts on the server are optional; without them both lines are left out.
  if (facts.server) {
    appendFact(out, "Running since", facts.server->started);
    appendFact(out, "Size of all databases", facts.server->totalSize);
  }
  appendFact(out, "Databases visited", std::to_string(s.databases.size()));
  appendFact(out, "Connection", s.meta.tls ? "TLS" : "without TLS");
  appendFact(out, "Statement texts", s.noQueryText ? "not collected" : "collected");
  // A size of 0 or less counts as not given; it is tested here because formatted it would no
  // longer be an empty text.
  if (s.ramBytes > 0) appendFact(out, "RAM (as given)", formatBytes(s.ramBytes));
  appendFact(out, "Client", s.client);
  appendFact(out, "Collected by", s.collector + " in " + groupDigits(s.meta.durationMs) + " ms");
  out += "</dl></header>\n";
}

// Each link to an optional section repeats the condition under which that section is written
// further down. The two must be changed together, or a link leads to an id that is not on the
// page.
void appendNav(std::string& out, const Document& s, const Review& r) {
  out += "<nav><a href=\"#summary\">Summary</a><a href=\"#findings\">Findings</a>";
  if (!r.healthy.empty()) out += "<a href=\"#healthy\">OK</a>";
  if (!r.partlySeen.empty() || !r.underThresholds.empty()) out += "<a href=\"#seen\">Seen in part</a>";
  if (!r.hidden.empty()) out += "<a href=\"#hidden\">Hidden</a>";
  if (!r.gaps.empty()) out += "<a href=\"#gaps\">Not collected</a>";
  out += "<a href=\"#cluster\">Cluster</a>";
  for (size_t d = 0; d < s.databases.size(); ++d) {
    // The number is the place of the database in the document, the same one appendDatabase uses
    // for its section.
    out += "<a href=\"#db-" + std::to_string(d) + "\">";
    // Long names are cut to 32 columns in the bar; the heading of the section has the full name.
    appendHtml(out, fitToWidth(s.databases[d].name, 32).text);
    out += "</a>";
  }
  out += "</nav>\n";
}

// "db · schema.table", or "schema.table" when the snapshot has one database.
std::string tableLabel(const Document& s, const DatabaseSection& db, std::string_view schema, std::string_view table) {
  std::string name = std::string(schema) + "." + std::string(table);
  return s.databases.size() > 1 ? db.name + " \u00b7 " + name : name;
}

// The sort runs before the cut, so the largest bars stay, and it keeps the order of equal ones.
// The bars are taken by value, so the caller's list is not disturbed.
std::vector<Bar> largest(std::vector<Bar> bars) {
  std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.value > b.value; });
  if (bars.size() > kChartBars) bars.resize(kChartBars);
  return bars;
}

// Each chart is left out when it has no figures. Bars are gathered over all databases before they
// are drawn, so tables of different databases compete for the same places.
void appendCharts(std::string& out, const Document& s, const SnapshotFacts& facts) {
  out += "<div class=\"charts\">";
  // The facts may be absent or hold no row; both are tested before front() is called.
  if (facts.connections && !facts.connections->empty()) {
    const ConnectionCounts& c = facts.connections->front();
    // A count the snapshot lacks is treated as 0, so the chart can be drawn from the others.
    int64_t total = c.total.value_or(0), active = c.active.value_or(0), idle = c.idle.value_or(0),
            idleTx = c.idleTx.value_or(0), max = c.max.value_or(0), reserved = c.reserved.value_or(0);
    // Sessions of the total that are in none of the three named states become "other", and "free"
    // is what max_connections leaves beside the reserved and the open ones. The segments are thus
    // meant to add up to max_connections.
    int64_t other = remainderOf(total, {active, idle, idleTx});
    int64_t free = remainderOf(max, {reserved, total});
    std::vector<Segment> segments = {{"active", active, "c-active"},          {"idle in transaction", idleTx, "c-idletx"},
                                     {"idle", idle, "c-idle"},                {"other", other, "c-other"},
                                     {"free", free, "c-free"},                {"reserved for superusers", reserved, "c-reserved"}};
    // The number open to ordinary roles may not be known; then the note drops its "of" part and
    // gives just the total.
    auto ordinary = usableConnections(c.max, c.reserved);
    std::string note = groupDigits(total) + (ordinary ? " of " + groupDigits(*ordinary) : std::string()) +
                       " connections open to ordinary roles (max_connections " + groupDigits(max) + ", " +
                       groupDigits(reserved) + " reserved)";
    out += stackedBar("Connections in use", segments, note);
  }
  std::vector<Bar> sizes, tables, dead;
  // The facts are held in the same order as the databases, so one index serves both.
  for (size_t d = 0; d < s.databases.size(); ++d) {
    const DatabaseSection& db = s.databases[d];
    const DatabaseFacts& f = facts.databases[d];
    // Without a size in bytes there is nothing to scale a bar by, even if a size text exists. The
    // text beside the bar is the snapshot's own.
    if (f.inventory && f.inventory->bytes) {
      sizes.push_back({db.name, static_cast<double>(*f.inventory->bytes), std::string(f.inventory->size)});
    }
    for (const TableSize& t : f.tables) {
      if (t.bytes) tables.push_back({tableLabel(s, db, t.schema, t.table), static_cast<double>(*t.bytes), std::string(t.size)});
    }
    for (const DeadRows& t : f.dead) {
      // The number of rows sets the length of the bar; the share appears just in the text, as in
      // "12,000 (8%)".
      if (!t.rows) continue;
      dead.push_back({tableLabel(s, db, t.schema, t.table), static_cast<double>(*t.rows),
                      groupDigits(*t.rows) + " (" + std::string(t.share) + "%)"});
    }
  }
  if (!sizes.empty()) out += barChart("Database sizes", largest(sizes));
  if (!tables.empty()) out += barChart("Largest tables (with indexes and TOAST)", largest(tables));
  if (!dead.empty()) out += barChart("Dead rows (share of the table)", largest(dead));
  out += "</div>\n";
}

void appendSummary(std::string& out, const Document& s, const SnapshotFacts& facts, const Review& r) {
  out += "<section id=\"summary\"><h2>Summary</h2><div class=\"counts\">";
  // The first index is the value of the severity, the second 0 for one and 1 for any other count,
  // so 0 gives "0 warnings". The rows must stay in the order of the severities, and a new severity
  // needs a row.
  static constexpr std::string_view kCountNames[][2] = {
      {"critical", "critical"}, {"warning", "warnings"}, {"suggestion", "suggestions"}, {"information", "information"}};
  for (size_t i = 0; i < kSeverities; ++i) {
    std::string name(severityName(static_cast<Severity>(i)));
    // The four grades are shown even with a count of 0, for the findings section they link to is
    // always on the page.
    out += "<a class=\"count sev-" + name + "\" href=\"#findings\"><b>" + std::to_string(r.counts[i]) + "</b>" +
           std::string(kCountNames[i][r.counts[i] == 1 ? 0 : 1]) + "</a>";
  }
  // From here on a card appears only when its count is above 0, since its target section is left
  // out otherwise.
  if (!r.healthy.empty()) {
    out += "<a class=\"count ok\" href=\"#healthy\"><b>" + std::to_string(r.healthy.size()) + "</b>" +
           std::string(r.healthy.size() == 1 ? "check" : "checks") + " found nothing</a>";
  }
  if (!r.hidden.empty()) {
    out += "<a class=\"count\" href=\"#hidden\"><b>" + std::to_string(r.hidden.size()) + "</b>hidden</a>";
  }
  if (!r.gaps.empty()) {
    out += "<a class=\"count\" href=\"#gaps\"><b>" + std::to_string(r.gaps.size()) + "</b>not collected</a>";
  }
  out += "</div>\n";
  appendCharts(out, s, facts);
  out += "</section>\n";
}

// Links to the full results a finding's rows come from.
void appendResultLinks(std::string& out, const Finding& f, const Anchors& ids) {
  // The first row of each table, in the order of the rows.
  std::vector<const FlaggedRow*> firsts;
  // The set answers whether a table was seen; the vector keeps the order. insert() reports true in
  // second just the first time.
  std::unordered_set<const Table*> seen;
  for (const FlaggedRow& r : f.rows) {
    if (seen.insert(r.table).second) firsts.push_back(&r);
  }
  // A single result needs no name. With several, each link is named after the database its rows
  // come from: "full results: app shop".
  if (firsts.size() == 1) {
    out += "<a href=\"#" + ids.result(*firsts.front()) + "\">full result</a>";
    return;
  }
  out += "full results:";
  for (const FlaggedRow* r : firsts) {
    out += " <a href=\"#" + ids.result(*r) + "\">";
    appendHtml(out, r->database ? r->database->name : "cluster");
    out += "</a>";
  }
}

// The card refers to the first row's table, so a finding must have at least one row.
void appendFinding(PageOut& page, const Finding& f, const Anchors& ids) {
  std::string& out = page.text();
  std::string sev(severityName(f.severity));
  std::vector<const DatabaseSection*> dbs = databasesOf(f);
  out += "<article class=\"finding sev-" + sev + "\" id=\"" + ids.finding(f) + "\"><header>" + badge(f.severity) + "<h3>";
  appendHtml(out, f.rule->title);
  out += "</h3></header><p class=\"where\"><code>";
  appendHtml(out, f.rule->name());
  out += "</code> in ";
  appendHtml(out, whereText(dbs));
  out += " \u00b7 " + plural(f.rows.size(), "row", "rows") + " \u00b7 ";
  appendResultLinks(out, f, ids);
  out += "</p><p><b>Why it matters.</b> ";
  appendHtml(out, f.rule->why);
  out += "</p><p><b>What to do.</b> ";
  appendHtml(out, f.rule->action);
  out += "</p>";
  // Of 120 rows 50 are shown, and the line below the table speaks of "70 more rows". With 50 or
  // fewer that line is left out.
  size_t shown = std::min(f.rows.size(), kCardRows);
  std::vector<ShownRow> rows;
  bool anyNote = false;
  for (size_t i = 0; i < shown; ++i) {
    const FlaggedRow& r = f.rows[i];
    // The rows are gathered in a vector, not made on demand, because the limit keeps it short and
    // the notes must be known before the heading is written.
    rows.push_back({r.table, r.row, r.database, r.note()});
    // Only the rows shown count: if a note belongs to a row past the limit, the column is not
    // added for it.
    anyNote = anyNote || !r.note().empty();
  }
  // The columns are those of the first row's table; rows of other tables are fitted to them by
  // name. A database column is of use only when the rows come from more than one.
  appendTable(page, f.rows.front().table->columns(), rows.size(), [&](size_t i) { return rows[i]; }, dbs.size() > 1, anyNote);
  if (f.rows.size() > shown) {
    out += "<p class=\"where\">" + plural(f.rows.size() - shown, "more row", "more rows") + " in the full results</p>";
  }
  // Every row's fix, as one block to copy.
  // Line by line: a line break inside a text would be shown as \n.
  bool first = true;
  // The fix covers every flagged row, including those the table above left out.
  forEachFixLine(f, [&](std::string_view line) {
    // The first line brings the heading and opens the block, each later one just a line break. So
    // a finding without a fix writes no heading, and the block does not end in an empty line.
    out += first ? "<p class=\"fixhead\"><b>The fix, as SQL</b> (for psql; read it before you run it)</p><pre class=\"fix\">" : "\n";
    first = false;
    appendHtml(out, line);
    page.pass();
  });
  // The flag is still set when no line came, in which case there is no block to close.
  if (!first) out += "</pre>";
  out += "</article>\n";
}

// A section of its own that lists texts in a table: what the configuration
// hid, what was not collected.
void appendListSection(std::string& out, std::string_view id, std::string_view title, std::string_view intro,
                       std::initializer_list<std::string_view> headings, const std::vector<std::vector<std::string>>& rows) {
  // Id, title, intro and headings are written as they are and must be fixed texts of the view. The
  // cells hold texts of the snapshot or the configuration and are escaped.
  out += "<section id=\"" + std::string(id) + "\"><h2>" + std::string(title) + "</h2><p>" + std::string(intro) +
         "</p><div class=\"scroll\"><table><thead><tr>";
  for (std::string_view h : headings) out += "<th>" + std::string(h) + "</th>";
  out += "</tr></thead><tbody>\n";
  for (const auto& row : rows) {
    out += "<tr>";
    for (const std::string& cell : row) {
      out += "<td>";
      appendHtml(out, cell);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></div></section>\n";
}

// Acknowledged rows: those hidden, or those whose acknowledgement ran out.
void appendAcknowledged(std::string& out, const std::vector<Hidden>& rows, std::string_view id, std::string_view title,
                        std::string_view intro) {
  // The caller passes any list; an empty one leaves neither heading nor id on the page.
  if (rows.empty()) return;
  std::vector<std::vector<std::string>> texts;
  for (const Hidden& h : rows) {
    // The acknowledgement is read through h.by without a test, so each entry must have one. The
    // six cells follow the order of the six headings.
    texts.push_back({std::string(h.rule->name()), h.object, std::string(severityName(h.severity)), h.by->reason, h.by->until,
                     h.by->origin});
  }
  appendListSection(out, id, title, intro, {"Check", "Object", "Grade", "Reason", "Until", "Where set"}, texts);
}

void appendGaps(std::string& out, const Review& r) {
  if (r.gaps.empty()) return;
  std::vector<std::vector<std::string>> rows;
  for (const Gap& g : r.gaps) {
    // A gap without a check means that a whole database was not visited. Otherwise the flag failed
    // tells a check that was tried from one that was not run. The prefix puts this difference in
    // words, as in "failed: " before the server's message.
    std::string why = (g.check.empty() ? "not visited: " : g.failed ? "failed: " : "not run: ") + g.message;
    rows.push_back({g.check.empty() ? "(every check)" : g.check, whereText(g), why, g.code});
  }
  appendListSection(out, "gaps", "Not collected", "The snapshot holds no result for these; nothing is known about them, good or bad.",
                    {"Check", "Where", "Why", "SQLSTATE"}, rows);
}

// The checks of a results object in catalogue order, unknown ones last.
std::vector<const CheckResult*> inCatalogueOrder(const CheckResults& results) {
  // Pointers to the elements are sorted, not copies, because Anchors works out the id of a result
  // from its address.
  std::vector<const CheckResult*> out;
  for (const CheckResult& c : results) out.push_back(&c);
  // A check the catalogue does not know gets kCount, which is larger than any known place. The
  // stable sort then leaves several such checks in the order of the snapshot.
  auto rank = [](const CheckResult* c) { return c->check ? static_cast<size_t>(*c->check) : checks::kCount; };
  std::stable_sort(out.begin(), out.end(), [&](const CheckResult* a, const CheckResult* b) { return rank(a) < rank(b); });
  return out;
}

// Every result with rows or an error, in full; the checks that returned no
// row in one line, since an empty result under a check's title is no alarm.
void appendResults(PageOut& page, const CheckResults& results, const DatabaseSection* db, const Anchors& ids) {
  // Used for the cluster with db null, and for each database. The same db must be the owner of
  // results, for the ids are counted from the start of that vector.
  std::string& out = page.text();
  std::vector<const CheckResult*> empty;
  for (const CheckResult* c : inCatalogueOrder(results)) {
    // A result without any table does not count as empty: it goes on to be reported as not
    // collected.
    if (c->table && c->table->rowCount() == 0) {
      empty.push_back(c);
      continue;
    }
    // A check the catalogue does not know has no rule; it is then shown by its name alone.
    const CheckRule* rule = c->check ? &ruleOf(*c->check) : nullptr;
    out += "<details class=\"result\" id=\"" + ids.result(db, *c) + "\"><summary><span class=\"check\">";
    appendHtml(out, c->name);
    out += "</span>";
    if (rule) appendHtml(out, rule->title);
    // The two cases differ just in the message: the error that was recorded, or the remark that
    // there is no result. The element is closed here, so the loop goes on with the next check.
    if (c->error || !c->table) {
      out += " <span class=\"badge failed\">not collected</span></summary><p class=\"error\">";
      appendHtml(out, c->error ? c->error->message : "the snapshot holds no result for it");
      if (c->error && !c->error->code.empty()) out += " (SQLSTATE " + h(c->error->code) + ")";
      out += "</p></details>\n";
      continue;
    }
    out += "<span class=\"rows\">" + plural(c->table->rowCount(), "row", "rows") + "</span>";
    // One badge for each finding that flagged rows of this result, so a result can carry several.
    // The result is looked up by the address of its table.
    for (const auto& [table, f] : ids.ofTable(&*c->table)) out += " " + badge(f->severity);
    out += "</summary>";
    const Table* table = &*c->table;
    // The rows of a full result are made on demand from their index. They share one database and
    // carry no notes, so both extra columns are off.
    appendTable(page, table->columns(), table->rowCount(), [&](size_t i) { return ShownRow{table, i, nullptr, std::nullopt}; }, false, false);
    out += "</details>\n";
  }
  if (empty.empty()) return;
  out += "<p class=\"none\">No rows from " + plural(empty.size(), "check", "checks") + ":";
  for (const CheckResult* c : empty) {
    // Each of these checks keeps the id it would have as a full result.
    out += " <span class=\"check\" id=\"" + ids.result(db, *c) + "\">";
    appendHtml(out, c->name);
    out += "</span>";
  }
  out += "</p>\n";
}

void appendFindingLinks(std::string& out, const DatabaseSection* db, const Anchors& ids) {
  // A null db asks for the findings with rows of the cluster. A finding with rows in three
  // databases is listed under each of the three and links to the same card.
  auto findings = ids.ofDatabase(db);
  if (findings.empty()) {
    out += "<p class=\"none\">No findings.</p>\n";
    return;
  }
  out += "<ul class=\"flist\">";
  for (const auto& [database, f] : findings) {
    out += "<li><a href=\"#" + ids.finding(*f) + "\">" + badge(f->severity) + " ";
    appendHtml(out, f->rule->title);
    out += "</a></li>";
  }
  out += "</ul>\n";
}

// The index must be the database's place in the document, which the navigation bar uses for its
// link.
void appendDatabase(PageOut& page, const DatabaseSection& db, const DatabaseFacts& facts, size_t index, const Anchors& ids) {
  std::string& out = page.text();
  out += "<section id=\"db-" + std::to_string(index) + "\"><h2>Database ";
  appendHtml(out, db.name);
  out += "</h2>";
  // Without a connection there are no facts or results to show, so the section is closed here with
  // the reason. It still exists, and the link to it works.
  if (db.connectError) {
    out += "<p class=\"error\">Not visited: ";
    appendHtml(out, *db.connectError);
    out += "</p></section>\n";
    return;
  }
  out += "<dl class=\"facts db\">";
  // The inventory may be missing as a whole; the extensions are a fact of their own and are tested
  // separately.
  if (const auto& inv = facts.inventory) {
    appendFact(out, "Size", inv->size);
    appendFact(out, "Encoding", inv->encoding);
    appendFact(out, "Collation", inv->collation);
    appendFact(out, "Statistics reset", inv->statsReset);
  }
  if (facts.extensions) appendFact(out, "Extensions", *facts.extensions);
  out += "</dl>\n";
  appendFindingLinks(out, &db, ids);
  appendResults(page, db.results, &db, ids);
  out += "</section>\n";
}

// Checks that found nothing in what they saw: part of what they judge, or
// rows that were all under a threshold.
void appendSeenInPart(std::string& out, const Review& r) {
  // This is the opposite of the test in appendNav, so the link and the section come and go
  // together.
  if (r.partlySeen.empty() && r.underThresholds.empty()) return;
  std::vector<std::vector<std::string>> rows;
  // The first kind of row joins several checks that share a reason and has no place to name, so
  // its second cell is empty. The second kind names one rule and one database.
  for (const PartlySeen& p : r.partlySeen) rows.push_back({checkNames(p.checks), "", p.why});
  for (const UnderThresholds& u : r.underThresholds) rows.push_back({std::string(u.rule->name()), whereText(u.database), u.note});
  appendListSection(out, "seen", "Seen in part",
                    "These checks saw only part of what they judge, or rows that were all under a threshold: where "
                    "they flagged nothing, that is not the same as finding nothing.",
                    {"Checks", "Where", "What was not judged"}, rows);
}

void appendHealthy(std::string& out, const Review& r) {
  if (r.healthy.empty()) return;
  out += "<section id=\"healthy\"><h2>";
  appendHtml(out, healthyLine(r));
  out += "</h2><p>";
  appendHtml(out, healthyNames(r));
  out += "</p></section>\n";
}

}  // namespace

// The order of the calls is the order of the page. Document, review and facts are read and not
// changed; what grows is the one text that page owns, which every writer appends to.
void writeHtml(const Document& s, const Review& r, std::string_view version, const PageSink& sink) {
  PageOut page(sink);
  std::string& out = page.text();
  // Built once before the first section, since cards and results both use it. It keeps references
  // to s and r, which live longer than this call.
  Anchors ids(s, r);
  const SnapshotFacts facts = factsOf(s);
  appendPageHead(out, "PostgreSQL snapshot of " + (s.host.empty() ? "unnamed host" : s.host) + " \u00b7 " + s.collectedAt);
  appendHeader(out, s, facts);
  appendNav(out, s, r);
  out += "<main>\n";
  appendSummary(out, s, facts, r);

  out += "<section id=\"findings\"><h2>Findings</h2>\n";
  if (r.findings.empty()) out += "<p class=\"none\">No findings: nothing in this snapshot needs attention.</p>\n";
  for (const Finding& f : r.findings) {
    appendFinding(page, f, ids);
    // The card has calls of its own inside; this one covers the text after its last row or line.
    page.pass();
  }
  out += "</section>\n";
  appendHealthy(out, r);
  appendSeenInPart(out, r);
  // Hidden and expired acknowledgements have the same form and differ in list, id and wording.
  // Either section disappears when its list is empty.
  appendAcknowledged(out, r.hidden, "hidden", "Hidden by acknowledgement",
                     "The configuration acknowledges these findings; they show again once an acknowledgement expires "
                     "or is removed.");
  appendAcknowledged(out, r.expired, "expired", "Acknowledgements that ran out",
                     "These acknowledgements hid the findings of these rows until their last day, which has passed: "
                     "the findings show again.");
  appendGaps(out, r);

  out += "<section id=\"cluster\"><h2>Cluster</h2>\n";
  // The cluster is passed as a null database to both calls, which is the key its rows were stored
  // under and the mark for ids starting with "c-".
  appendFindingLinks(out, nullptr, ids);
  appendResults(page, s.cluster, nullptr, ids);
  out += "</section>\n";
  for (size_t d = 0; d < s.databases.size(); ++d) {
    // The facts belong to the database with the same index, and the index also becomes the number
    // in the section's id.
    appendDatabase(page, s.databases[d], facts.databases[d], d, ids);
    page.pass();
  }

  // Closes the main element opened above, so all sections have to be written by now; finish() then
  // ends the output.
  appendPageEnd(out, version, "a snapshot by " + s.collector);
  page.finish();
}

// The whole page as one string, made by the same writer as the streamed one.
std::string renderHtml(const Document& s, const Review& r, std::string_view version) {
  return wholePage([&](const PageSink& sink) { writeHtml(s, r, version, sink); });
}

}  // namespace inspect
