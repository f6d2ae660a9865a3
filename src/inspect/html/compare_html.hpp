// SPDX-License-Identifier: Apache-2.0
#pragma once
// The HTML view of a comparison: one self-contained page with the sections
// of the terminal view, every row of each, and small bar charts of the
// rates and of the growth. The same policy and escaping as the snapshot's
// page: no script, nothing fetched.
#include <string>
#include <string_view>

#include "inspect/compare/compare.hpp"
#include "inspect/text/page_out.hpp"

namespace inspect {

// Writes the page to sink in pieces. version: the inspector's, named in the
// page's footer.
void writeComparisonHtml(const Comparison& c, std::string_view version, const PageSink& sink);

// The page whole (for tests and fuzzing).
std::string renderComparisonHtml(const Comparison& c, std::string_view version);

}  // namespace inspect
