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
#include "inspect/text/page_out.hpp"

namespace inspect {

// The value of the document's "format_version".
inline constexpr int64_t kCompareFormat = 1;

// Hands the document to sink in pieces as it is made. generator: the
// program that writes it, with its version. Ends with a line break.
void writeCompareJson(const Comparison& c, std::string_view generator, const PageSink& sink);
// The same document as one string (for tests).
std::string renderCompareJson(const Comparison& c, std::string_view generator);

}  // namespace inspect
