// SPDX-License-Identifier: Apache-2.0
#pragma once
// The formats of -format, one row each. The options' help, the usage text,
// the checks of -o and -max-age and the dispatch all read this table, so
// that a format is added in one place (and the manual page and the bash
// completion, which a test holds to it).
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/duration.hpp"
#include "inspect/compare/compare.hpp"
#include "inspect/fleet/fleet.hpp"
#include "inspect/fleet/fleet_status.hpp"
#include "inspect/machine/nagios_report.hpp"
#include "inspect/read/document.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/text/page_out.hpp"

namespace inspect {

// What the run does with a format's output and its exit status.
enum class FormatKind {
  View,      // for people: the terminal or -html; 0, or 1 by -fail-on
  Document,  // for scripts: 0 whatever was found; -o writes it to a file
  Plugin,    // for monitoring: the plugin's state is the exit status; -max-age applies
};

// What a format writes of one snapshot.
struct SnapshotSubject {
  const Document& doc;
  const Review& review;
  int64_t now;  // seconds since 1970
  base::Duration maxAge;
  std::string_view generator;  // the program and version that write it
};

// What a format writes of a fleet.
struct FleetSubject {
  const Fleet& fleet;
  const FleetStatus& status;
  int64_t since, now;  // seconds since 1970
  const WithNewest& withNewest;
  std::string_view generator;
};

// What a format writes of a comparison of two snapshots.
struct ComparisonSubject {
  const Comparison& comparison;
  std::string_view generator;
};

// What a format's writer returns: a plugin's state, nullopt for a document.
using FormatState = std::optional<PluginState>;

struct Format {
  std::string_view name;
  std::string_view what;  // in the help of -format
  FormatKind kind;
  mode_t fileMode;  // of the file of -o, for a document
  // Each subject's output, handed to the sink in pieces as it is made; null
  // for the view, which the run writes.
  FormatState (*snapshot)(const SnapshotSubject&, const PageSink&);
  FormatState (*fleet)(const FleetSubject&, const PageSink&);
  // Null for a format that writes no comparison.
  FormatState (*comparison)(const ComparisonSubject&, const PageSink&) = nullptr;
};

// Every format, the default (terminal) first.
std::span<const Format> formats();
// The format of that name; null for none.
const Format* formatNamed(std::string_view name);
// The names of the formats of kind (every kind when none), joined as a
// sentence lists them: "json, nagios or prometheus" with last " or ".
std::string formatNames(std::optional<FormatKind> kind, std::string_view separator, std::string_view last);
// The names of the formats that write a comparison, joined as formatNames joins them.
std::string comparisonFormatNames(std::string_view separator, std::string_view last);
// The names of every format but the view, joined by separator alone.
std::string machineFormatNames(std::string_view separator);
// Every format with what it is for, as the help of -format lists them.
std::string describedFormats();

}  // namespace inspect
