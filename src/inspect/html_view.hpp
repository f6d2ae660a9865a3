// SPDX-License-Identifier: Apache-2.0
#pragma once
// The HTML view: one self-contained page (inline style sheet, inline SVG,
// no script, nothing fetched) with the summary, the findings, what was not
// collected, and every check's full result, cluster and per database.
#include <string>

#include "inspect/document.hpp"
#include "inspect/findings.hpp"

namespace inspect {

// version: the inspector's, named in the page's footer.
std::string renderHtml(const Document& s, const Review& r, std::string_view version);

}  // namespace inspect
