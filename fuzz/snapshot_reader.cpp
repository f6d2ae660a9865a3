// SPDX-License-Identifier: Apache-2.0
// The inspector's snapshot reader, and what the inspector does with what it
// reads: the input is a snapshot file. Checks:
// - what the reader accepts is valid JSON;
// - the review and both views of an accepted snapshot are valid UTF-8;
// - the terminal view (without colours) holds no control character, C1
//   included, but the line feed, so that no text in the file can steer the
//   terminal;
// - the HTML view holds no script, so that no text in the file can run in
//   the browser;
// - the findings document is JSON, the plugin output follows the grammar
//   of the Monitoring Plugins guidelines, and the metrics read as the text
//   exposition format, so that no text in the file breaks a machine format.
#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "inspect/findings.hpp"
#include "inspect/html_view.hpp"
#include "inspect/json_report.hpp"
#include "inspect/nagios_report.hpp"
#include "inspect/prometheus_report.hpp"
#include "inspect/reader.hpp"
#include "inspect/terminal_view.hpp"
#include "support/plugin_grammar.hpp"
#include "view_checks.hpp"

namespace {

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
// a family typed twice, a series written twice, no final line break.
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
    if (!readSample(line, family, one)) fuzz::failView("sample out of the grammar", line);
    if (!series.insert(one).second) fuzz::failView("series written twice", line);
  }
  fuzz::checkCharacters("metrics hold invalid UTF-8", metrics, [](char32_t) { return false; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  auto snap = inspect::parseSnapshot(file);
  if (!snap) return 0;
  if (!nlohmann::json::accept(file)) fuzz::failView("accepted what is not JSON", file);

  inspect::Review review = inspect::review(*snap);
  fuzz::checkTerminalView(inspect::renderTerminal(*snap, review, /*color=*/false));
  fuzz::checkHtmlView(inspect::renderHtml(*snap, review, "0"));

  std::string json = inspect::renderJson(*snap, review, "brivane-ostrel-inspect 0");
  if (!nlohmann::json::accept(json)) fuzz::failView("findings document is not JSON", json);

  // A day after the fixtures' time: fresh snapshots and old ones alike.
  constexpr int64_t kNow = 1742030813;
  for (auto maxAge : {std::chrono::hours(26), std::chrono::hours(100000)}) {
    std::string plugin = inspect::renderNagios(*snap, review, kNow, maxAge).text;
    if (!testsupport::isPluginOutput(plugin)) fuzz::failView("plugin output out of the grammar", plugin);
  }

  checkExposition(inspect::renderPrometheus(*snap, review, kNow));
  return 0;
}
