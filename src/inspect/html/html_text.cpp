// SPDX-License-Identifier: Apache-2.0
#include "inspect/html/html_text.hpp"

#include "base/printable.hpp"
#include "base/quote.hpp"
#include "base/utf8.hpp"

namespace inspect {
namespace {

// Printable ASCII that HTML gives no meaning, copied in runs.
bool plain(unsigned char c) { return c >= 0x20 && c < 0x7f && c != '&' && c != '<' && c != '>' && c != '"' && c != '\''; }

}  // namespace

// Plain characters are not copied one by one: run marks the start of those not yet written. For
// "a<b" the loop reaches "<" at 1, writes "a", then "&lt;", and sets run to 2; the last append
// writes "b".
void appendHtml(std::string& out, std::string_view s) {
  size_t run = 0;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (plain(c)) {
      ++i;
      continue;
    }
    out.append(s, run, i - run);
    size_t size = 1;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // Control characters, DEL and bytes from 0x80 on arrive here. A whole character is decoded,
      // and its size moves i past all its bytes.
      default: {
        base::DecodedRune d = base::decodeRune(s.substr(i));
        size = d.size;
        if (d.valid && base::isPrint(d.rune)) {
          out.append(s, i, size);
        } else {
          out += base::terminalSafe(s.substr(i, size));  // plain ASCII: \n, \x1b, \u202e
        }
      }
    }
    i += size;
    run = i;
  }
  // When the text ends in a special character, run equals its size and this adds nothing.
  out.append(s, run, i - run);
}

std::string html(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendHtml(out, s);
  return out;
}

}  // namespace inspect
