// SPDX-License-Identifier: Apache-2.0
#include "inspect/html_view.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "inspect/charts.hpp"
#include "inspect/check_rows.hpp"
#include "inspect/html_text.hpp"
#include "inspect/numbers.hpp"
#include "inspect/terminal_text.hpp"
#include "inspect/wording.hpp"

namespace inspect {
namespace {

using checks::Id;

constexpr size_t kCardRows = 50;      // flagged rows a finding shows; the full result has all
constexpr size_t kLongCell = 300;     // bytes: longer texts fold away behind their start
constexpr size_t kPreviewColumns = 90;
constexpr size_t kChartBars = 12;

// Scripts are forbidden, and so is every load from anywhere; only the
// page's own style sheet and style attributes apply.
constexpr std::string_view kPolicy = "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

constexpr std::string_view kStyle = R"(
:root{--ink:#1f2937;--muted:#5b6472;--line:#d9dee5;--paper:#fff;--wash:#f5f7fa;
--crit:#9f1239;--warn:#f59e0b;--sugg:#dbeafe;--sugg-edge:#2563eb;--info:#6b7280}
*{box-sizing:border-box}
body{margin:0;font:15px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans",sans-serif;color:var(--ink);background:var(--wash)}
header.page{background:#16202e;color:#f3f5f8;padding:24px 32px 20px}
header.page h1{margin:0 0 2px;font-size:24px;font-weight:650}
header.page .sub{margin:0;color:#b8c2d0}
dl.facts{display:grid;grid-template-columns:repeat(auto-fill,minmax(200px,1fr));gap:10px 24px;margin:18px 0 0}
dl.facts div{min-width:0}
dl.facts dt{font-size:12px;text-transform:uppercase;letter-spacing:.04em;color:#9aa7b8}
dl.facts dd{margin:0;font-weight:600;overflow-wrap:anywhere}
dl.db{margin:0 0 12px}dl.db dt{color:var(--muted)}
nav{background:var(--paper);border-bottom:1px solid var(--line);padding:8px 32px;position:sticky;top:0;z-index:1}
nav a{margin-right:18px;color:#1d4ed8;text-decoration:none;white-space:nowrap}
nav a:hover{text-decoration:underline}
main{padding:8px 32px 40px;max-width:1400px}
section{margin-top:28px}
h2{font-size:20px;margin:0 0 12px;border-bottom:2px solid var(--line);padding-bottom:4px}
h3{font-size:16px;margin:0}
.counts{display:flex;flex-wrap:wrap;gap:12px;margin-bottom:16px}
.count{display:block;min-width:150px;padding:10px 16px;border-radius:6px;text-decoration:none;color:inherit;background:var(--paper);border:1px solid var(--line);border-left-width:8px}
.count b{display:block;font-size:28px;line-height:1.1}
.charts{display:flex;flex-wrap:wrap;gap:16px}
figure.chart{margin:0;background:var(--paper);border:1px solid var(--line);border-radius:6px;padding:10px 12px;max-width:100%;overflow-x:auto}
figure.chart figcaption{font-weight:600;margin-bottom:6px}
figure.chart .note{margin:4px 0 0;color:var(--muted);font-size:13px}
svg text{font:12px system-ui,sans-serif;fill:var(--ink)}
svg .bar{fill:#3b6ea8}
svg .c-active{fill:#1e3a8a}svg .c-idletx{fill:#b45309}svg .c-idle{fill:#60a5fa}
svg .c-other{fill:#94a3b8}svg .c-free{fill:#e5e7eb;stroke:#9ca3af}svg .c-reserved{fill:#fff;stroke:#6b7280;stroke-dasharray:3 2}
.finding{background:var(--paper);border:1px solid var(--line);border-left:8px solid var(--info);border-radius:6px;padding:14px 18px;margin-bottom:16px}
.finding header{display:flex;align-items:center;gap:10px;flex-wrap:wrap}
.finding p{margin:6px 0;max-width:70em}
.where{color:var(--muted)}
.badge{display:inline-block;font-size:12px;font-weight:700;text-transform:uppercase;letter-spacing:.04em;padding:1px 8px;border-radius:4px;border:1px solid transparent;white-space:nowrap}
.sev-critical.badge{background:var(--crit);color:#fff}
.sev-warning.badge{background:var(--warn);color:#111827}
.sev-suggestion.badge{background:var(--sugg);color:#1e3a8a;border-color:var(--sugg-edge)}
.sev-information.badge{background:transparent;color:#374151;border:1px dashed var(--info)}
.badge.failed{background:#fff;color:var(--crit);border:1px solid var(--crit)}
.finding.sev-critical,.count.sev-critical{border-left:8px solid var(--crit)}
.finding.sev-warning,.count.sev-warning{border-left:8px solid var(--warn)}
.finding.sev-suggestion,.count.sev-suggestion{border-left:8px dashed var(--sugg-edge)}
.finding.sev-information,.count.sev-information{border-left:8px dotted var(--info)}
.scroll{overflow-x:auto;margin-top:8px}
table{border-collapse:collapse;font-size:13px;font-variant-numeric:tabular-nums;background:var(--paper)}
th,td{border:1px solid var(--line);padding:3px 8px;text-align:left;vertical-align:top}
th{background:#eef1f5;font-weight:600;white-space:nowrap}
td{max-width:36em;overflow-wrap:anywhere;white-space:pre-wrap}
.r{text-align:right}
td.nul::after{content:"NULL";color:#9ca3af;font-style:italic}
td.note{color:#7c2d12;background:#fff8ed}
details.long summary{cursor:pointer;color:var(--muted)}
details.result{background:var(--paper);border:1px solid var(--line);border-radius:6px;margin:6px 0;padding:6px 12px}
details.result>summary{cursor:pointer;padding:2px 0}
details.result[open]>summary{margin-bottom:6px}
code,.check{font-family:ui-monospace,"SFMono-Regular",Menlo,Consolas,monospace;font-size:13px}
.check{color:var(--muted);margin-right:6px}
.rows{color:var(--muted);margin-left:6px}
ul.flist{list-style:none;padding:0;margin:0 0 10px}
ul.flist li{margin:4px 0}
.error{color:var(--crit)}
p.none{color:var(--muted)}
footer{color:var(--muted);font-size:13px;margin-top:40px;border-top:1px solid var(--line);padding-top:10px}
)";

std::string h(std::string_view s) { return html(s); }


std::string badge(Severity s) {
  std::string name(severityName(s));
  return "<span class=\"badge sev-" + name + "\">" + name + "</span>";
}

// The ids of the page's anchors: a result by its table, a finding by its place.
class Anchors {
 public:
  Anchors(const Document& s, const Review& r) {
    auto name = [&](const CheckResults& results, const std::string& prefix) {
      for (size_t i = 0; i < results.size(); ++i) {
        std::string id = prefix + std::to_string(i);
        if (results[i].table) tables_[&*results[i].table] = id;
        ids_[&results[i]] = std::move(id);
      }
    };
    name(s.cluster, "c-");
    for (size_t d = 0; d < s.databases.size(); ++d) name(s.databases[d].results, "d" + std::to_string(d) + "-");
    for (size_t i = 0; i < r.findings.size(); ++i) findings_[&r.findings[i]] = "f-" + std::to_string(i);
  }
  const std::string& result(const CheckResult& c) const { return ids_.at(&c); }
  const std::string& result(const Table* t) const { return tables_.at(t); }
  const std::string& finding(const Finding& f) const { return findings_.at(&f); }

 private:
  std::unordered_map<const CheckResult*, std::string> ids_;
  std::unordered_map<const Table*, std::string> tables_;
  std::unordered_map<const Finding*, std::string> findings_;
};

// Numbers and sizes line up on the right.
std::vector<bool> rightAligned(const Table& t, const std::vector<size_t>& rows) {
  std::vector<bool> right(t.columns().size(), false);
  std::vector<std::string_view> values(rows.size());
  for (size_t c = 0; c < t.columns().size(); ++c) {
    for (size_t i = 0; i < rows.size(); ++i) values[i] = t.text(rows[i], c);
    right[c] = numericColumn(values);
  }
  return right;
}

void appendCell(std::string& out, std::string_view column, std::optional<std::string_view> v, bool right) {
  if (!v) {
    out += "<td class=\"nul\"></td>";
    return;
  }
  const char* open = right ? "<td class=\"r\">" : "<td>";
  if (auto readable = readableBytes(column, *v)) {
    out += right ? "<td class=\"r\" title=\"" : "<td title=\"";
    appendHtml(out, *v);
    out += " bytes\">" + *readable + "</td>";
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

// The given rows of t; with notes, one more column holds each row's note.
void appendTable(std::string& out, const Table& t, const std::vector<size_t>& rows,
                 const std::vector<const std::string*>* notes = nullptr) {
  std::vector<bool> right = rightAligned(t, rows);
  out += "<div class=\"scroll\"><table><thead><tr>";
  for (size_t c = 0; c < t.columns().size(); ++c) {
    out += right[c] ? "<th class=\"r\">" : "<th>";
    appendHtml(out, t.columns()[c]);
    out += "</th>";
  }
  if (notes) out += "<th>note</th>";
  out += "</tr></thead><tbody>\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    out += "<tr>";
    for (size_t c = 0; c < t.columns().size(); ++c) appendCell(out, t.columns()[c], t.cell(rows[i], c), right[c]);
    if (notes) {
      out += "<td class=\"note\">";
      appendHtml(out, *(*notes)[i]);
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

void appendFact(std::string& out, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  out += "<div><dt>";
  appendHtml(out, name);
  out += "</dt><dd>";
  appendHtml(out, value);
  out += "</dd></div>";
}

void appendHeader(std::string& out, const Document& s) {
  out += "<header class=\"page\"><h1>PostgreSQL health snapshot</h1><p class=\"sub\">";
  appendHtml(out, s.host.empty() ? "unnamed host" : s.host);
  out += " \u00b7 collected ";
  appendHtml(out, s.collectedAt);
  out += "</p><dl class=\"facts\">";
  auto info = rowsOf<Id::ServerInfo>(s.cluster);
  appendFact(out, "PostgreSQL", s.meta.serverVersion);
  appendFact(out, "Server", s.meta.inRecovery ? "standby (in recovery)" : "primary");
  appendFact(out, "Read as", s.meta.connectedAs + " (" + std::string(roleText(s.meta)) + ")");
  if (info && info->size() > 0) {
    appendFact(out, "Running since", info->text(0, "started"));
    appendFact(out, "Size of all databases", info->text(0, "total"));
  }
  appendFact(out, "Databases visited", std::to_string(s.databases.size()));
  appendFact(out, "Connection", s.meta.tls ? "TLS" : "without TLS");
  appendFact(out, "Statement texts", s.noQueryText ? "not collected" : "collected");
  if (s.ramBytes > 0) appendFact(out, "RAM (as given)", formatBytes(s.ramBytes));
  appendFact(out, "Client", s.client);
  appendFact(out, "Collected by", s.collector + " in " + groupDigits(s.meta.durationMs) + " ms");
  out += "</dl></header>\n";
}

void appendNav(std::string& out, const Document& s, const Review& r) {
  out += "<nav><a href=\"#summary\">Summary</a><a href=\"#findings\">Findings</a>";
  if (!r.gaps.empty()) out += "<a href=\"#gaps\">Not collected</a>";
  out += "<a href=\"#cluster\">Cluster</a>";
  for (size_t d = 0; d < s.databases.size(); ++d) {
    out += "<a href=\"#db-" + std::to_string(d) + "\">";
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

std::vector<Bar> largest(std::vector<Bar> bars) {
  std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.value > b.value; });
  if (bars.size() > kChartBars) bars.resize(kChartBars);
  return bars;
}

void appendCharts(std::string& out, const Document& s) {
  out += "<div class=\"charts\">";
  if (auto c = rowsOf<Id::Connections>(s.cluster); c && c->size() > 0) {
    auto n = [&](checks::Column<Id::Connections> col) { return c->integer(0, col).value_or(0); };
    int64_t total = n("total"), active = n("active"), idle = n("idle"), idleTx = n("idle_tx");
    int64_t max = n("max_conn"), reserved = n("reserved");
    int64_t other = std::max<int64_t>(0, total - active - idle - idleTx);
    int64_t free = std::max<int64_t>(0, max - reserved - total);
    std::vector<Segment> segments = {{"active", active, "c-active"},          {"idle in transaction", idleTx, "c-idletx"},
                                     {"idle", idle, "c-idle"},                {"other", other, "c-other"},
                                     {"free", free, "c-free"},                {"reserved for superusers", reserved, "c-reserved"}};
    std::string note = groupDigits(total) + " of " + groupDigits(max - reserved) + " connections open to ordinary roles (max_connections " +
                       groupDigits(max) + ", " + groupDigits(reserved) + " reserved)";
    out += stackedBar("Connections in use", segments, note);
  }
  std::vector<Bar> sizes, tables, dead;
  for (const DatabaseSection& db : s.databases) {
    if (auto inv = rowsOf<Id::InvDb>(db.results); inv && inv->size() > 0) {
      std::string_view size = inv->text(0, "size");
      if (auto bytes = parsePrettySize(size)) sizes.push_back({db.name, static_cast<double>(*bytes), std::string(size)});
    }
    if (auto t = rowsOf<Id::InvTables>(db.results)) {
      for (size_t r = 0; r < t->size(); ++r) {
        std::string_view size = t->text(r, "total_size");
        if (auto bytes = parsePrettySize(size)) {
          tables.push_back({tableLabel(s, db, t->text(r, "schema"), t->text(r, "table")), static_cast<double>(*bytes),
                            std::string(size)});
        }
      }
    }
    if (auto t = rowsOf<Id::DeadTuples>(db.results)) {
      for (size_t r = 0; r < t->size(); ++r) {
        auto rows = t->integer(r, "dead_rows");
        if (!rows) continue;
        dead.push_back({tableLabel(s, db, t->text(r, "schema"), t->text(r, "table")), static_cast<double>(*rows),
                        groupDigits(*rows) + " (" + std::string(t->text(r, "dead_pct")) + "%)"});
      }
    }
  }
  if (!sizes.empty()) out += barChart("Database sizes", largest(sizes));
  if (!tables.empty()) out += barChart("Largest tables (with indexes and TOAST)", largest(tables));
  if (!dead.empty()) out += barChart("Dead rows (share of the table)", largest(dead));
  out += "</div>\n";
}

void appendSummary(std::string& out, const Document& s, const Review& r) {
  out += "<section id=\"summary\"><h2>Summary</h2><div class=\"counts\">";
  static constexpr std::string_view kCountNames[][2] = {
      {"critical", "critical"}, {"warning", "warnings"}, {"suggestion", "suggestions"}, {"information", "information"}};
  for (size_t i = 0; i < kSeverities; ++i) {
    std::string name(severityName(static_cast<Severity>(i)));
    out += "<a class=\"count sev-" + name + "\" href=\"#findings\"><b>" + std::to_string(r.counts[i]) + "</b>" +
           std::string(kCountNames[i][r.counts[i] == 1 ? 0 : 1]) + "</a>";
  }
  if (!r.gaps.empty()) {
    out += "<a class=\"count\" href=\"#gaps\"><b>" + std::to_string(r.gaps.size()) + "</b>not collected</a>";
  }
  out += "</div>\n";
  appendCharts(out, s);
  out += "</section>\n";
}

void appendFinding(std::string& out, const Finding& f, const Anchors& ids) {
  std::string sev(severityName(f.severity));
  out += "<article class=\"finding sev-" + sev + "\" id=\"" + ids.finding(f) + "\"><header>" + badge(f.severity) + "<h3>";
  appendHtml(out, f.rule->title);
  out += "</h3></header><p class=\"where\"><code>";
  appendHtml(out, f.rule->name());
  out += "</code> in ";
  appendHtml(out, whereText(f.database));
  out += " \u00b7 " + rowsText(f.flags.size(), f.table->rowCount()) + " \u00b7 <a href=\"#" + ids.result(f.table) + "\">full result</a></p>";
  out += "<p><b>Why it matters.</b> ";
  appendHtml(out, f.rule->why);
  out += "</p><p><b>What to do.</b> ";
  appendHtml(out, f.rule->action);
  out += "</p>";
  size_t shown = std::min(f.flags.size(), kCardRows);
  std::vector<size_t> picked;
  std::vector<const std::string*> notes;
  bool anyNote = false;
  for (size_t i = 0; i < shown; ++i) {
    picked.push_back(f.flags[i].row);
    notes.push_back(&f.flags[i].note);
    anyNote = anyNote || !f.flags[i].note.empty();
  }
  appendTable(out, *f.table, picked, anyNote ? &notes : nullptr);
  if (f.flags.size() > shown) {
    out += "<p class=\"where\">" + plural(f.flags.size() - shown, "more row", "more rows") + " in the <a href=\"#" +
           ids.result(f.table) + "\">full result</a></p>";
  }
  out += "</article>\n";
}

void appendGaps(std::string& out, const Review& r) {
  if (r.gaps.empty()) return;
  out += "<section id=\"gaps\"><h2>Not collected</h2><p>The snapshot holds no result for these; nothing is known "
         "about them, good or bad.</p><div class=\"scroll\"><table><thead><tr><th>Check</th><th>Where</th>"
         "<th>Why</th><th>SQLSTATE</th></tr></thead><tbody>\n";
  for (const Gap& g : r.gaps) {
    out += "<tr><td>";
    appendHtml(out, g.check.empty() ? "(every check)" : g.check);
    out += "</td><td>";
    appendHtml(out, whereText(g.database));
    out += "</td><td>";
    appendHtml(out, (g.failed ? (g.check.empty() ? "not visited: " : "failed: ") : "not run: ") + g.message);
    out += "</td><td>";
    appendHtml(out, g.code);
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div></section>\n";
}

// The checks of a results object in the order of the rules, unknown ones last.
std::vector<const CheckResult*> inRuleOrder(const CheckResults& results) {
  std::vector<const CheckResult*> out;
  for (const CheckResult& c : results) out.push_back(&c);
  auto rank = [](const CheckResult* c) { return c->check ? static_cast<size_t>(*c->check) : checks::kCount; };
  std::stable_sort(out.begin(), out.end(), [&](const CheckResult* a, const CheckResult* b) { return rank(a) < rank(b); });
  return out;
}

void appendResults(std::string& out, const CheckResults& results, const Review& r, const Anchors& ids) {
  for (const CheckResult* c : inRuleOrder(results)) {
    const CheckRule* rule = c->check ? &ruleOf(*c->check) : nullptr;
    out += "<details class=\"result\" id=\"" + ids.result(*c) + "\"><summary><span class=\"check\">";
    appendHtml(out, c->name);
    out += "</span>";
    if (rule) appendHtml(out, rule->title);
    if (c->error || !c->table) {
      out += " <span class=\"badge failed\">not collected</span></summary><p class=\"error\">";
      appendHtml(out, c->error ? c->error->message : "the snapshot holds no result for it");
      if (c->error && !c->error->code.empty()) out += " (SQLSTATE " + h(c->error->code) + ")";
      out += "</p></details>\n";
      continue;
    }
    out += "<span class=\"rows\">" + plural(c->table->rowCount(), "row", "rows") + "</span>";
    for (const Finding& f : r.findings) {
      if (f.table == &*c->table) out += " " + badge(f.severity);
    }
    out += "</summary>";
    if (c->table->rowCount() == 0) {
      out += "<p class=\"none\">No rows.</p></details>\n";
      continue;
    }
    std::vector<size_t> all(c->table->rowCount());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    appendTable(out, *c->table, all);
    out += "</details>\n";
  }
}

void appendFindingLinks(std::string& out, const Review& r, const DatabaseSection* db, const Anchors& ids) {
  bool any = false;
  for (const Finding& f : r.findings) {
    if (f.database != db) continue;
    if (!any) out += "<ul class=\"flist\">";
    any = true;
    out += "<li><a href=\"#" + ids.finding(f) + "\">" + badge(f.severity) + " ";
    appendHtml(out, f.rule->title);
    out += "</a></li>";
  }
  out += any ? "</ul>\n" : "<p class=\"none\">No findings.</p>\n";
}

void appendDatabase(std::string& out, const DatabaseSection& db, size_t index, const Review& r,
                    const Anchors& ids) {
  out += "<section id=\"db-" + std::to_string(index) + "\"><h2>Database ";
  appendHtml(out, db.name);
  out += "</h2>";
  if (db.connectError) {
    out += "<p class=\"error\">Not visited: ";
    appendHtml(out, *db.connectError);
    out += "</p></section>\n";
    return;
  }
  out += "<dl class=\"facts db\">";
  if (auto inv = rowsOf<Id::InvDb>(db.results); inv && inv->size() > 0) {
    appendFact(out, "Size", inv->text(0, "size"));
    appendFact(out, "Encoding", inv->text(0, "enc"));
    appendFact(out, "Collation", inv->text(0, "coll"));
    appendFact(out, "Statistics reset", inv->text(0, "reset"));
  }
  if (auto ext = rowsOf<Id::InvExt>(db.results); ext && ext->size() > 0) appendFact(out, "Extensions", ext->text(0, "ext"));
  out += "</dl>\n";
  appendFindingLinks(out, r, &db, ids);
  appendResults(out, db.results, r, ids);
  out += "</section>\n";
}

// Roughly the page's size, so that its buffer is allocated once.
size_t sizeHint(const Document& s) {
  size_t n = 256 * 1024;
  auto add = [&](const CheckResults& results) {
    for (const CheckResult& c : results) {
      if (c.table) n += c.table->textBytes() + c.table->cellCount() * 16 + c.table->rowCount() * 12;
    }
  };
  add(s.cluster);
  for (const DatabaseSection& db : s.databases) add(db.results);
  return n + n / 8;
}

}  // namespace

std::string renderHtml(const Document& s, const Review& r, std::string_view version) {
  std::string out;
  out.reserve(sizeHint(s));
  Anchors ids(s, r);
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += kPolicy;
  out += "\">\n<meta name=\"referrer\" content=\"no-referrer\"><meta name=\"viewport\" content=\"width=device-width, "
         "initial-scale=1\">\n<title>PostgreSQL snapshot of ";
  appendHtml(out, s.host.empty() ? "unnamed host" : s.host);
  out += " \u00b7 ";
  appendHtml(out, s.collectedAt);
  out += "</title>\n<style>";
  out += kStyle;
  out += "</style></head>\n<body>\n";
  appendHeader(out, s);
  appendNav(out, s, r);
  out += "<main>\n";
  appendSummary(out, s, r);

  out += "<section id=\"findings\"><h2>Findings</h2>\n";
  if (r.findings.empty()) out += "<p class=\"none\">No findings: nothing in this snapshot needs attention.</p>\n";
  for (const Finding& f : r.findings) appendFinding(out, f, ids);
  out += "</section>\n";
  appendGaps(out, r);

  out += "<section id=\"cluster\"><h2>Cluster</h2>\n";
  appendFindingLinks(out, r, nullptr, ids);
  appendResults(out, s.cluster, r, ids);
  out += "</section>\n";
  for (size_t d = 0; d < s.databases.size(); ++d) appendDatabase(out, s.databases[d], d, r, ids);

  out += "<footer>Written by brivane-ostrel-inspect ";
  appendHtml(out, version);
  out += " from a snapshot by ";
  appendHtml(out, s.collector);
  out += ". The page is self-contained: it runs no script and fetches nothing.</footer>\n</main>\n</body></html>\n";
  return out;
}

}  // namespace inspect
