// SPDX-License-Identifier: Apache-2.0
#pragma once
// html/: every view written as a self-contained page, with its charts.
//
// The HTML view: one self-contained page (inline style sheet, inline SVG,
// no script, nothing fetched) with the summary, the findings, what was not
// collected, and every check's full result, cluster and per database.
#include <string>

#include "inspect/read/document.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/text/page_out.hpp"

namespace inspect {

// Writes the page to sink in pieces. version: the inspector's, named in the
// page's footer.
void writeHtml(const Document& s, const Review& r, std::string_view version, const PageSink& sink);

// The page whole (for tests and fuzzing).
std::string renderHtml(const Document& s, const Review& r, std::string_view version);

}  // namespace inspect
