// SPDX-License-Identifier: Apache-2.0
// The inspector's snapshot reader, and what the inspector does with what it
// reads: the input is a snapshot file. Checks:
// - what the reader accepts is valid JSON;
// - what the whole-text reader of small files takes, the streaming reader
//   reads to the very same document;
// - the review and both views of an accepted snapshot are valid UTF-8;
// - the terminal view (without colours) holds no control character, C1
//   included, but the line feed, so that no text in the file can steer the
//   terminal;
// - the HTML view holds only the elements and attributes of its fixed
//   template, its links stay inside the page, and every text of the file is
//   in it only escaped: outside a tag no '<' or '>' and no '&' that does not
//   begin a character reference, so that no text in the file can add markup
//   or run in the browser;
// - the findings document is JSON, the plugin output follows the grammar
//   of the Monitoring Plugins guidelines, and the metrics read as the text
//   exposition format, so that no text in the file breaks a machine format.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "inspect/review/findings.hpp"
#include "inspect/html/html_view.hpp"
#include "inspect/machine/json_report.hpp"
#include "inspect/machine/nagios_report.hpp"
#include "inspect/machine/prometheus_report.hpp"
#include "inspect/read/reader.hpp"
#include "inspect/read/whole_reader.hpp"
#include "inspect/terminal/terminal_view.hpp"
#include "support/inspect/document_text.hpp"
#include "support/plugin_grammar.hpp"
#include "view_checks.hpp"

namespace {

// The elements and attributes the page's template writes.
constexpr std::string_view kElements[] = {
    "a",   "article", "b",    "body",   "code",    "dd",   "details", "div",   "dl",      "dt",
    "figcaption", "figure", "footer", "h1", "h2",  "h3",   "head",    "header", "html",   "li",
    "main", "meta",   "nav",  "p",      "pre",     "rect", "section", "span",  "style",   "summary",
    "svg", "table",   "tbody", "td",    "text",    "th",   "thead",   "title", "tr",      "ul"};
constexpr std::string_view kAttributes[] = {"charset", "class", "content", "height", "href", "http-equiv",
                                            "id",      "lang",  "name",    "role",   "text-anchor", "title",
                                            "viewBox", "width", "x",       "xmlns",  "y"};
// Elements of the head that the page has exactly once each (four metas):
// one more, say a refresh, would be markup a text added.
constexpr std::pair<std::string_view, size_t> kOnce[] = {{"html", 1}, {"head", 1}, {"body", 1}, {"style", 1}, {"meta", 4}};

template <size_t N>
bool among(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool nameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

// Walks the page as markup and text; fails at the first thing its template
// does not write.
void checkMarkup(std::string_view page) {
  constexpr std::string_view kDoctype = "<!DOCTYPE html>";
  auto bad = [&](const char* what, size_t at) {
    std::string where = std::string(what) + " at byte " + std::to_string(at);
    fuzz::failView(where.c_str(), page.substr(at > 200 ? at - 200 : 0, 400));
  };
  std::map<std::string_view, size_t> opened;
  size_t i = page.starts_with(kDoctype) ? kDoctype.size() : 0;
  auto word = [&]() {
    size_t start = i;
    while (i < page.size() && nameChar(page[i])) ++i;
    return page.substr(start, i - start);
  };
  while (i < page.size()) {
    char c = page[i];
    if (c == '>') bad("a '>' outside a tag", i);
    if (c == '&') {
      size_t end = page.find(';', i);
      std::string_view ref = page.substr(i + 1, end == page.npos ? 0 : end - i - 1);
      bool numeric = ref.size() > 1 && ref[0] == '#';
      bool ok = !ref.empty() && ref.size() < 10 &&
                std::all_of(ref.begin() + (numeric ? 1 : 0), ref.end(), [](char r) { return std::isalnum(static_cast<unsigned char>(r)); });
      if (!ok) bad("an '&' that begins no character reference", i);
    }
    if (c != '<') {
      ++i;
      continue;
    }
    size_t tag = i++;
    bool closing = i < page.size() && page[i] == '/';
    if (closing) ++i;
    std::string_view name = word();
    if (!among(kElements, name)) bad("an element the template does not have", tag);
    if (!closing) ++opened[name];
    for (;;) {
      while (i < page.size() && (page[i] == ' ' || page[i] == '\n')) ++i;
      if (page.substr(i).starts_with(">")) break;
      if (page.substr(i).starts_with("/>")) { ++i; break; }
      std::string_view attribute = word();
      if (closing || !among(kAttributes, attribute)) bad("an attribute the template does not have", tag);
      if (!page.substr(i).starts_with("=\"")) bad("an attribute without a quoted value", tag);
      size_t end = page.find('"', i + 2);
      if (end == page.npos) bad("an attribute value without its end", tag);
      std::string_view value = page.substr(i + 2, end - i - 2);
      if (value.find_first_of("<>") != value.npos) bad("'<' or '>' in an attribute value", tag);
      if (attribute == "href" && !value.starts_with("#")) bad("a link out of the page", tag);
      i = end + 1;
    }
    ++i;  // the '>'
    if (name == "style" && !closing) {
      i = page.find("</style>", i);  // the style sheet is the template's own text
      if (i == page.npos) bad("a style sheet without its end", tag);
    }
  }
  for (const auto& [name, count] : kOnce) {
    if (opened[name] != count) bad("an element of the head more or less often than the template has it", 0);
  }
}

bool isNameChar(char c, bool first, bool colon) {
  return c == '_' || (colon && c == ':') || std::isalpha(static_cast<unsigned char>(c)) ||
         (!first && std::isdigit(static_cast<unsigned char>(c)));
}

// A metric name ([a-zA-Z_:][a-zA-Z0-9_:]*) or a label name (without ':').
bool isName(std::string_view s, bool colon) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!isNameChar(s[i], i == 0, colon)) return false;
  }
  return true;
}

// Reads one sample line, name{label="value",...} value, as the exposition
// format's parser does: the series (all before the value) into series, and
// false when the line breaks the grammar.
bool readSample(std::string_view line, std::string_view family, std::string_view& series) {
  size_t at = line.find('{');
  if (at == std::string_view::npos || line.substr(0, at) != family) return false;
  for (++at; at < line.size() && line[at] != '}';) {
    size_t eq = line.find('=', at);
    if (eq == std::string_view::npos || !isName(line.substr(at, eq - at), false)) return false;
    at = eq + 1;
    if (at >= line.size() || line[at++] != '"') return false;
    for (; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] == '\\' && (++at >= line.size() || std::string_view("\\\"n").find(line[at]) == std::string_view::npos)) {
        return false;
      }
    }
    if (at++ >= line.size()) return false;
    if (at < line.size() && line[at] == ',') ++at;
  }
  if (at >= line.size() || line.substr(at, 2) != "} ") return false;
  series = line.substr(0, at + 1);
  std::string value(line.substr(at + 2));
  char* end = nullptr;
  std::strtod(value.c_str(), &end);
  return !value.empty() && end == value.c_str() + value.size();
}

// What the text exposition format reader would reject in the metrics: a
// line that is not HELP, TYPE gauge or a sample of the family typed last,
// a family typed twice, a series written twice, no final line break. A
// series left out as a repeat is named in a comment after its family: the
// comment must name a series written above.
void checkExposition(std::string_view metrics) {
  std::set<std::string_view> families, series;
  std::string_view family;
  for (std::string_view rest = metrics; !rest.empty();) {
    size_t eol = rest.find('\n');
    if (eol == std::string_view::npos) fuzz::failView("metrics end without a line break", metrics);
    std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol + 1);
    if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
      std::string_view name = line.substr(7);
      name = name.substr(0, name.find(' '));
      if (!isName(name, true)) fuzz::failView("metric name out of the grammar", line);
      if (line[2] == 'T') {
        if (line.substr(7 + name.size()) != " gauge" || !families.insert(name).second) fuzz::failView("bad TYPE line", line);
        family = name;
      }
      continue;
    }
    std::string_view one;
    constexpr std::string_view kLeftOut = "# left out, a repeat of a series above: ";
    if (line.starts_with(kLeftOut)) {
      if (!readSample(line.substr(kLeftOut.size()), family, one) || !series.contains(one)) {
        fuzz::failView("a comment on a repeat of no series above", line);
      }
      continue;
    }
    if (!readSample(line, family, one)) fuzz::failView("sample out of the grammar", line);
    if (!series.insert(one).second) fuzz::failView("series written twice", line);
  }
  fuzz::checkCharacters("metrics hold invalid UTF-8", metrics, [](char32_t) { return false; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  auto snap = inspect::parseSnapshot(file);
  std::string text(file);
  if (auto whole = inspect::parseWholeSnapshot(text)) {
    if (!snap) fuzz::failView("the whole-text reader took what the stream refuses", file);
    if (inspecttest::documentText(*whole) != inspecttest::documentText(*snap)) {
      fuzz::failView("the whole-text reader read another document", file);
    }
  }
  if (!snap) return 0;
  if (!nlohmann::json::accept(file)) fuzz::failView("accepted what is not JSON", file);

  inspect::Review review = inspect::review(*snap);
  fuzz::checkTerminalView(inspect::renderTerminal(*snap, review, /*color=*/false));
  std::string html = inspect::renderHtml(*snap, review, "0");
  fuzz::checkHtmlView(html);
  checkMarkup(html);

  std::string json = inspect::renderJson(*snap, review, "brivane-ostrel-inspect 0");
  if (!nlohmann::json::accept(json)) fuzz::failView("findings document is not JSON", json);

  // A day after the fixtures' time: fresh snapshots and old ones alike.
  constexpr int64_t kNow = 1742030813;
  for (auto maxAge : {std::chrono::hours(26), std::chrono::hours(100000)}) {
    std::string plugin = inspect::renderNagios(*snap, review, kNow, maxAge).text;
    if (!testsupport::isPluginOutput(plugin)) fuzz::failView("plugin output out of the grammar", plugin);
  }

  checkExposition(inspect::renderPrometheus(*snap, review));

  return 0;
}
