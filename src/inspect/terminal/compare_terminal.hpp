// SPDX-License-Identifier: Apache-2.0
#pragma once
// The terminal view of a comparison: the two snapshots, what changed in the
// findings, the rates over the interval, growth with its projections, the
// settings that changed, and one line that counts the changed findings.
#include <string>

#include "inspect/compare/compare.hpp"

namespace inspect {

// color: ANSI colours and bold for headings and changes.
std::string renderComparisonTerminal(const Comparison& c, bool color);

}  // namespace inspect
