// SPDX-License-Identifier: Apache-2.0
#pragma once
// The output of a monitoring plugin by the grammar of the Monitoring Plugins
// development guidelines: a first line of text, then optionally "|" and the
// performance data; then lines of long text. Performance data is a list of
// 'label'=value[UOM];[warn];[crit];[min];[max] separated by spaces, where
// the label is quoted when it holds a blank, warn and crit are ranges
// ([@][start:][end], ~ for minus infinity), and trailing fields may be left
// out. This program writes performance data on the first line only, so a
// "|" on a later line is a fault here. Header-only: the fuzz target of the
// snapshot reader checks the same grammar.
#include <algorithm>
#include <regex>
#include <string>
#include <string_view>

namespace testsupport {

inline bool isPerformanceData(std::string_view perf) {
  static const std::string kNumber = R"(-?[0-9]+(?:\.[0-9]+)?)";
  static const std::string kRange = "(?:@?(?:(?:" + kNumber + "|~):(?:" + kNumber + ")?|" + kNumber + "))?";
  static const std::string kLabel = "(?:'(?:[^'=]|'')+'|[^'= ]+)";
  static const std::string kUom = "(?:us|ms|s|%|B|KB|MB|TB|c)?";
  static const std::string kDatum = kLabel + "=" + kNumber + kUom + "(?:;" + kRange + "(?:;" + kRange + "(?:;(?:" +
                                    kNumber + ")?(?:;(?:" + kNumber + ")?)?)?)?)?";
  static const std::regex kPerformanceData(kDatum + "(?: +" + kDatum + ")* *");
  return std::regex_match(perf.begin(), perf.end(), kPerformanceData);
}

// Whether output, the whole of what the plugin printed, follows the grammar.
inline bool isPluginOutput(std::string_view output) {
  if (output.empty() || output.back() != '\n') return false;
  output.remove_suffix(1);
  size_t eol = output.find('\n');
  std::string_view first = output.substr(0, eol);
  if (eol != std::string_view::npos && output.find('|', eol) != std::string_view::npos) return false;
  size_t bar = first.find('|');
  if (first.substr(0, bar).find_first_not_of(' ') == std::string_view::npos) return false;
  if (bar == std::string_view::npos) return true;
  std::string_view perf = first.substr(bar + 1);
  perf.remove_prefix(std::min(perf.find_first_not_of(' '), perf.size()));
  return isPerformanceData(perf);
}

}  // namespace testsupport
