// SPDX-License-Identifier: Apache-2.0
#pragma once
// Small inline SVG charts for the HTML view, drawn from numbers alone: no
// script, no font or image from outside.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/history/series.hpp"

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

// Colours a line chart tells its lines apart by; more lines repeat them.
inline constexpr size_t kLineColours = 6;

// One line a series over a shared time axis from 0 to the largest value,
// each broken where its series has no value; format writes the axis's
// values ("1.5 GB"). A legend names the lines where there are several.
// Nothing without a point.
std::string lineChart(std::string_view title, const std::vector<Series>& lines, std::string (*format)(double),
                      std::string_view note);

}  // namespace inspect
