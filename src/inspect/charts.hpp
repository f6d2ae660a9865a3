// SPDX-License-Identifier: Apache-2.0
#pragma once
// Small inline SVG charts for the HTML view, drawn from numbers alone: no
// script, no font or image from outside.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace inspect {

// The bars a chart shows at most; the table beside it has every row.
inline constexpr size_t kChartBars = 12;

struct Bar {
  std::string label;  // a snapshot text; escaped and cut by the chart
  double value;
  std::string valueText;  // written beside the bar
};

// One horizontal bar per entry, longest first as given, scaled to the largest.
std::string barChart(std::string_view title, const std::vector<Bar>& bars);

struct Segment {
  std::string label;  // a fixed text of the view
  int64_t count;
  std::string cssClass;  // the fill, from the page's style sheet
};

// One bar split into segments, with a legend that names each with its value.
std::string stackedBar(std::string_view title, const std::vector<Segment>& segments, std::string_view note);

}  // namespace inspect
