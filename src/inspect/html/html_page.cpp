// SPDX-License-Identifier: Apache-2.0
#include "inspect/html/html_page.hpp"

#include "inspect/html/html_text.hpp"

namespace inspect {
namespace {

// Scripts are forbidden, and so is every load from anywhere; only the
// page's own style sheet and style attributes apply.
constexpr std::string_view kPolicy = "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// Other code writes the class names used here, some of them put together from words: "sev-" with
// the name of a severity, "change" with the kind of change. The classes l0 to l5 are the six line
// colours that kLineColours counts, and c-active to c-reserved are the segments of the connections
// chart. Renaming one side alone leaves the element without its look, and no compiler notices. The
// text ends at the first closing bracket followed by a double quote, so no rule may contain that
// pair.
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
figure.chart .note{margin:4px 0 0;color:var(--muted);font-size:13px;max-width:560px}
svg text{font:12px system-ui,sans-serif;fill:var(--ink)}
svg .bar{fill:#3b6ea8}
svg .l0{stroke:#1d4ed8;fill:#1d4ed8}svg .l1{stroke:#b45309;fill:#b45309}svg .l2{stroke:#15803d;fill:#15803d}
svg .l3{stroke:#9f1239;fill:#9f1239}svg .l4{stroke:#7c3aed;fill:#7c3aed}svg .l5{stroke:#0e7490;fill:#0e7490}
svg .axis{stroke:#9ca3af}svg .line{fill:none;stroke-width:2}svg .swatch{stroke:none}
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
.count.ok{border-left:8px solid #15803d}
p.fixhead{margin:12px 0 4px}
pre.fix{background:#0f172a;color:#e2e8f0;padding:10px 14px;border-radius:6px;overflow-x:auto;font-size:13px;margin:0;white-space:pre}
footer{color:var(--muted);font-size:13px;margin-top:40px;border-top:1px solid var(--line);padding-top:10px}
.change{font-weight:600;white-space:nowrap}.change.new,.change.grade-up{color:var(--crit)}.change.gone,.change.grade-down{color:#15803d}
td.reset{color:var(--muted);font-style:italic}
td>a{white-space:nowrap}
section>h3{margin:20px 0 8px}
)";

}  // namespace

// Starts the document and leaves the body open; appendPageEnd closes it. In between the caller
// writes the header and opens main. The encoding is declared first, since browsers look for it
// near the start of a document, and the texts that follow contain characters outside ASCII.
void appendPageHead(std::string& out, std::string_view title) {
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" content=\"";
  // The policy stands ahead of the style sheet because a policy given in a meta element applies to
  // what comes after it. Its single quotes are part of its syntax and fit inside the attribute's
  // double quotes, so it is added unescaped; a double quote in it would end the attribute early.
  out += kPolicy;
  out += "\">\n<meta name=\"referrer\" content=\"no-referrer\"><meta name=\"viewport\" content=\"width=device-width, "
         "initial-scale=1\">\n<title>";
  // The title holds text from a snapshot, such as a host name, and is the one part of the head
  // that varies, hence the one that is escaped.
  appendHtml(out, title);
  out += "</title>\n<style>";
  // Browsers do not resolve character references inside a style element, so the sheet must go in
  // as it is: escaped, the quotes around "Segoe UI" would become &quot; and spoil the rule.
  out += kStyle;
  out += "</style></head>\n<body>\n";
}

// Name and value are wrapped in a div so that the grid of the list places each pair as one cell.
// The caller opens the dl before the first fact and closes it after the last.
void appendFact(std::string& out, std::string_view name, std::string_view value) {
  // The name is dropped along with the value, so callers can pass what a snapshot may lack without
  // a test of their own. This works just for values passed alone: a text joined from several parts
  // is not empty when one part is.
  if (value.empty()) return;
  out += "<div><dt>";
  appendHtml(out, name);
  out += "</dt><dd>";
  appendHtml(out, value);
  out += "</dd></div>";
}

// Both texts are escaped here, so the caller passes them raw. The source completes the sentence
// "Written by ... from ...", as in "from two snapshots".
void appendPageEnd(std::string& out, std::string_view version, std::string_view source) {
  out += "<footer>Written by brivane-ostrel-inspect ";
  appendHtml(out, version);
  out += " from ";
  appendHtml(out, source);
  // The footer lies inside main, and main is closed here although appendPageHead did not open it.
  // A caller that forgets to open main, or closes it before this call, leaves the tags unbalanced.
  // Nothing can be added to the page after this.
  out += ". The page is self-contained: it runs no script and fetches nothing.</footer>\n</main>\n</body></html>\n";
}

}  // namespace inspect
