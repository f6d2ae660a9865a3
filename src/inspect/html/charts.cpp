// SPDX-License-Identifier: Apache-2.0
#include "inspect/html/charts.hpp"

#include <algorithm>
#include <cstdio>

#include "inspect/html/html_text.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/text/terminal_text.hpp"
#include "inspect/facts/timestamps.hpp"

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

// Ends the drawing and the figure, with the note under the drawing.
void closeFigure(std::string& out, std::string_view note) {
  out += "</svg>";
  if (!note.empty()) {
    out += "<p class=\"note\">";
    appendHtml(out, note);
    out += "</p>";
  }
  out += "</figure>\n";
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
  closeFigure(out, "");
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
  closeFigure(out, note);
  return out;
}

std::string lineChart(std::string_view title, const std::vector<Series>& lines, std::string (*format)(double),
                      std::string_view note) {
  constexpr int kLeft = 100, kRight = kWidth - 12, kTop = 10, kBottom = 150, kLegendRow = 18;
  int64_t first = INT64_MAX, last = INT64_MIN;
  double max = 0;
  for (const Series& s : lines) {
    for (const SeriesPoint& p : s.points) {
      first = std::min(first, p.at);
      last = std::max(last, p.at);
      if (p.value) max = std::max(max, *p.value);
    }
  }
  if (first > last) return "";
  if (first == last) first -= 43200, last += 43200;  // one point stands in the middle
  if (max <= 0) max = 1;
  int legendRows = lines.size() > 1 ? static_cast<int>(lines.size()) : 0;
  std::string out = open(title, kBottom + 28 + legendRows * kLegendRow);
  auto x = [&](int64_t at) { return kLeft + static_cast<double>(at - first) / static_cast<double>(last - first) * (kRight - kLeft); };
  auto y = [&](double v) { return kBottom - v / max * (kBottom - kTop); };
  out += "<line class=\"axis\" x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(kBottom) + "\" x2=\"" +
         std::to_string(kRight) + "\" y2=\"" + std::to_string(kBottom) + "\"/>";
  auto text = [&](double tx, double ty, std::string_view anchor, std::string_view s) {
    out += "<text x=\"" + number(tx) + "\" y=\"" + number(ty) + "\" text-anchor=\"" + std::string(anchor) + "\">";
    appendHtml(out, s);
    out += "</text>";
  };
  text(kLeft - 6, kTop + 8, "end", format(max));
  text(kLeft - 6, kBottom, "end", format(0));
  text(kLeft, kBottom + 16, "start", dateOf(first));
  text(kRight, kBottom + 16, "end", dateOf(last));
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string cls = "l" + std::to_string(i % kLineColours);
    // Each run of values without a break is one line; a lone value a dot.
    std::vector<std::pair<double, double>> run;
    auto flush = [&] {
      if (run.size() == 1) {
        out += "<circle class=\"dot " + cls + "\" cx=\"" + number(run[0].first) + "\" cy=\"" + number(run[0].second) +
               "\" r=\"2.5\"/>";
      } else if (run.size() > 1) {
        out += "<polyline class=\"line " + cls + "\" points=\"";
        for (const auto& [px, py] : run) out += number(px) + "," + number(py) + " ";
        out.back() = '"';
        out += "/>";
      }
      run.clear();
    };
    for (const SeriesPoint& p : lines[i].points) {
      if (p.value) {
        run.emplace_back(x(p.at), y(*p.value));
      } else {
        flush();
      }
    }
    flush();
    if (legendRows > 0) {
      int ly = kBottom + 38 + static_cast<int>(i) * kLegendRow;
      out += "<rect class=\"swatch " + cls + "\" x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(ly - 9) +
             "\" width=\"12\" height=\"4\"/>";
      text(kLeft + 18, ly, "start", fitToWidth(lines[i].name, kLabelColumns * 2).text);
    }
  }
  closeFigure(out, note);
  return out;
}

}  // namespace inspect
