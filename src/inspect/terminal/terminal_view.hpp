// SPDX-License-Identifier: Apache-2.0
#pragma once
// terminal/: every view written for a terminal.
//
// The terminal view: the server line, the findings most severe first, what
// was not collected, and one line that counts the findings by severity.
#include <string>

#include "inspect/read/document.hpp"
#include "inspect/review/findings.hpp"

namespace inspect {

// color: ANSI colours and bold for severities and headings.
std::string renderTerminal(const Document& s, const Review& r, bool color);

}  // namespace inspect
