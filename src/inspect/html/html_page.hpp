// SPDX-License-Identifier: Apache-2.0
#pragma once
// What every page the inspector writes starts with: the policy that
// forbids scripts and every load from anywhere, and the one style sheet.
#include <string>
#include <string_view>

namespace inspect {

// The doctype, the head with title (a snapshot text, escaped here) and the
// style sheet, and the opening body tag.
void appendPageHead(std::string& out, std::string_view title);

// One fact of a page's header (a dl of class "facts"), its name and value
// escaped; nothing for an empty value.
void appendFact(std::string& out, std::string_view name, std::string_view value);

// The footer that says what wrote the page from what (source, escaped
// here: "two snapshots"), and the end of the page.
void appendPageEnd(std::string& out, std::string_view version, std::string_view source);

}  // namespace inspect
