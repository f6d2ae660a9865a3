// SPDX-License-Identifier: Apache-2.0
#pragma once
// Snapshot texts inside an HTML page: every character that HTML gives a
// meaning (& < > " ') written as a reference, and control characters,
// invalid bytes and other invisible characters made visible the way the
// terminal shows them (\n, \x1b, \u202e), so a text can neither break out
// of its element or attribute nor hide what it holds.
#include <string>
#include <string_view>

namespace inspect {

void appendHtml(std::string& out, std::string_view s);
std::string html(std::string_view s);

}  // namespace inspect
