// SPDX-License-Identifier: Apache-2.0
#include "inspect/app/formats.hpp"

#include <array>
#include <vector>

#include "inspect/machine/compare_json.hpp"
#include "inspect/machine/fleet_json.hpp"
#include "inspect/machine/json_report.hpp"
#include "inspect/machine/prometheus_report.hpp"

namespace inspect {
namespace {

FormatState plugin(const PluginReport& report, const PageSink& sink) {
  sink(report.text);
  return report.state;
}

constexpr std::array kFormats = {
    Format{"terminal", "the view for people", FormatKind::View, 0, nullptr, nullptr},
    Format{"json", "the findings for scripts", FormatKind::Document, 0600,
           [](const SnapshotSubject& s, const PageSink& sink) {
             writeJson(s.doc, s.review, s.generator, sink);
             return FormatState{};
           },
           [](const FleetSubject& f, const PageSink& sink) {
             writeFleetJson(f.fleet, f.status, f.since, f.withNewest, f.generator, sink);
             return FormatState{};
           },
           [](const ComparisonSubject& c, const PageSink& sink) {
             writeCompareJson(c.comparison, c.generator, sink);
             return FormatState{};
           }},
    Format{"nagios", "a monitoring plugin's status line and exit status", FormatKind::Plugin, 0,
           [](const SnapshotSubject& s, const PageSink& sink) {
             return plugin(renderNagios(s.doc, s.review, s.now, s.maxAge), sink);
           },
           [](const FleetSubject& f, const PageSink& sink) { return plugin(renderFleetNagios(f.fleet, f.status), sink); }},
    // node_exporter reads its text files as a user of its own.
    Format{"prometheus", "metrics in the text exposition format", FormatKind::Document, 0644,
           [](const SnapshotSubject& s, const PageSink& sink) {
             writePrometheus(s.doc, s.review, sink);
             return FormatState{};
           },
           [](const FleetSubject& f, const PageSink& sink) {
             writeFleetPrometheus(f.fleet, f.status, f.withNewest, sink);
             return FormatState{};
           }},
};

// The texts as a sentence lists them: separator between, last before the last.
std::string listed(const std::vector<std::string>& texts, std::string_view separator, std::string_view last) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += i + 1 == texts.size() ? last : separator;
    out += texts[i];
  }
  return out;
}

template <class Which>
std::string joined(Which which, std::string_view separator, std::string_view last) {
  std::vector<std::string> names;
  for (const Format& f : kFormats) {
    if (which(f)) names.emplace_back(f.name);
  }
  return listed(names, separator, last);
}

}  // namespace

std::span<const Format> formats() { return kFormats; }

const Format* formatNamed(std::string_view name) {
  for (const Format& f : kFormats) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::string formatNames(std::optional<FormatKind> kind, std::string_view separator, std::string_view last) {
  return joined([&](const Format& f) { return !kind || f.kind == *kind; }, separator, last);
}

std::string comparisonFormatNames(std::string_view separator, std::string_view last) {
  return joined([](const Format& f) { return f.comparison != nullptr; }, separator, last);
}

std::string machineFormatNames(std::string_view separator) {
  return joined([](const Format& f) { return f.kind != FormatKind::View; }, separator, separator);
}

std::string describedFormats() {
  std::vector<std::string> described;
  for (const Format& f : kFormats) described.push_back(std::string(f.name) + " (" + std::string(f.what) + ")");
  return listed(described, ", ", " or ");
}

}  // namespace inspect
