// SPDX-License-Identifier: Apache-2.0
#include "inspect/charts.hpp"

#include <algorithm>
#include <cstdio>

#include "inspect/html_text.hpp"
#include "inspect/numbers.hpp"
#include "inspect/terminal_text.hpp"

namespace inspect {
namespace {

constexpr int kWidth = 560;
constexpr int kLabelWidth = 210;  // labels right-aligned against the bars
constexpr int kBarArea = 250;
constexpr int kRow = 22;
constexpr int kBarHeight = 14;
constexpr size_t kLabelColumns = 30;

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string open(std::string_view title, int height) {
  std::string out = "<figure class=\"chart\"><figcaption>";
  appendHtml(out, title);
  out += "</figcaption><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(kWidth) + " " +
         std::to_string(height) + "\" width=\"" + std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
         "\" role=\"img\"><title>";
  appendHtml(out, title);
  out += "</title>";
  return out;
}

}  // namespace

std::string barChart(std::string_view title, const std::vector<Bar>& bars) {
  int height = static_cast<int>(bars.size()) * kRow + 6;
  std::string out = open(title, height);
  double max = 0;
  for (const Bar& b : bars) max = std::max(max, b.value);
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    int y = static_cast<int>(i) * kRow + 4;
    double w = max > 0 && b.value > 0 ? std::max(1.0, b.value / max * kBarArea) : 0;
    out += "<text class=\"label\" x=\"" + std::to_string(kLabelWidth - 8) + "\" y=\"" + std::to_string(y + 11) +
           "\" text-anchor=\"end\">";
    appendHtml(out, fitToWidth(b.label, kLabelColumns).text);
    out += "</text><rect class=\"bar\" x=\"" + std::to_string(kLabelWidth) + "\" y=\"" + std::to_string(y) +
           "\" width=\"" + number(w) + "\" height=\"" + std::to_string(kBarHeight) + "\"/>";
    out += "<text class=\"value\" x=\"" + number(kLabelWidth + w + 6) + "\" y=\"" + std::to_string(y + 11) + "\">";
    appendHtml(out, b.valueText);
    out += "</text>";
  }
  out += "</svg></figure>\n";
  return out;
}

std::string stackedBar(std::string_view title, const std::vector<Segment>& segments, std::string_view note) {
  constexpr int kBarTop = 6, kLegendTop = 44, kLegendRow = 20;
  constexpr int kBarWidth = kWidth - 20;
  int legendRows = (static_cast<int>(segments.size()) + 2) / 3;
  std::string out = open(title, kLegendTop + legendRows * kLegendRow + 4);
  double total = 0;
  for (const Segment& s : segments) total += static_cast<double>(std::max<int64_t>(0, s.count));
  double x = 10;
  for (const Segment& s : segments) {
    double w = total > 0 ? static_cast<double>(std::max<int64_t>(0, s.count)) / total * kBarWidth : 0;
    out += "<rect class=\"" + s.cssClass + "\" x=\"" + number(x) + "\" y=\"" + std::to_string(kBarTop) +
           "\" width=\"" + number(w) + "\" height=\"26\"/>";
    x += w;
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    int col = static_cast<int>(i % 3) * 180 + 10;
    int y = kLegendTop + static_cast<int>(i / 3) * kLegendRow;
    out += "<rect class=\"" + s.cssClass + "\" x=\"" + std::to_string(col) + "\" y=\"" + std::to_string(y) +
           "\" width=\"12\" height=\"12\"/><text class=\"legend\" x=\"" + std::to_string(col + 18) + "\" y=\"" +
           std::to_string(y + 11) + "\">";
    appendHtml(out, s.label + ": " + groupDigits(s.count));
    out += "</text>";
  }
  out += "</svg>";
  if (!note.empty()) {
    out += "<p class=\"note\">";
    appendHtml(out, note);
    out += "</p>";
  }
  out += "</figure>\n";
  return out;
}

}  // namespace inspect
