// SPDX-License-Identifier: Apache-2.0
#pragma once
// A comparison of two snapshots as a JSON document for scripts: the two
// snapshots, what changed in the findings, the rates over the interval,
// growth with its projections, and the settings that changed. Its form is
// described by docs/compare-1.schema.json; a later version only adds
// members.
#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/compare/compare.hpp"

namespace inspect {

// The value of the document's "format_version".
inline constexpr int64_t kCompareFormat = 1;

// generator: the program that writes it, with its version. Ends with a
// line break.
std::string renderCompareJson(const Comparison& c, std::string_view generator);

}  // namespace inspect
