// SPDX-License-Identifier: Apache-2.0
#pragma once
// The checks of the targets whose input reaches the inspector's views: the
// terminal view (without colours) holds valid UTF-8 and no control
// character, C1 included, but the line feed, so that no text of a file can
// steer the terminal; the HTML view holds valid UTF-8 and no script, so that
// no text of a file can run in the browser.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace fuzz {

[[noreturn]] inline void failView(const char* what, std::string_view out) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(out.size()), out.data());
  std::abort();
}

// control: whether a character is one the view must not hold.
template <typename Control>
void checkCharacters(const char* view, std::string_view out, Control control) {
  for (std::string_view s = out; !s.empty();) {
    base::DecodedRune d = base::decodeRune(s);
    if (!d.valid) failView(view, out);
    if (control(d.rune)) failView(view, out);
    s.remove_prefix(d.size);
  }
}

inline void checkTerminalView(std::string_view terminal) {
  checkCharacters("terminal view holds invalid UTF-8 or a control character", terminal,
                  [](char32_t r) { return (r < 0x20 && r != '\n') || (r >= 0x7f && r <= 0x9f); });
}

inline void checkHtmlView(std::string html) {
  checkCharacters("HTML view holds invalid UTF-8", html, [](char32_t) { return false; });
  std::transform(html.begin(), html.end(), html.begin(), [](unsigned char c) { return std::tolower(c); });
  if (html.find("<script") != std::string::npos) failView("HTML view holds a script", html);
}

}  // namespace fuzz
