// SPDX-License-Identifier: Apache-2.0
// The inspector's snapshot reader, and what the inspector does with what it
// reads: the input is a snapshot file. Checks:
// - what the reader accepts is valid JSON;
// - the review and both views of an accepted snapshot are valid UTF-8;
// - the terminal view (without colours) holds no control character, C1
//   included, but the line feed, so that no text in the file can steer the
//   terminal;
// - the HTML view holds no script, so that no text in the file can run in
//   the browser.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "inspect/findings.hpp"
#include "inspect/html_view.hpp"
#include "inspect/reader.hpp"
#include "inspect/terminal_view.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view out) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(out.size()), out.data());
  std::abort();
}

// control: whether a character is one the view must not hold.
template <typename Control>
void checkCharacters(const char* view, std::string_view out, Control control) {
  for (std::string_view s = out; !s.empty();) {
    base::DecodedRune d = base::decodeRune(s);
    if (!d.valid) fail(view, out);
    if (control(d.rune)) fail(view, out);
    s.remove_prefix(d.size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  auto snap = inspect::parseSnapshot(file);
  if (!snap) return 0;
  if (!nlohmann::json::accept(file)) fail("accepted what is not JSON", file);

  inspect::Review review = inspect::review(*snap);

  std::string terminal = inspect::renderTerminal(*snap, review, /*color=*/false);
  checkCharacters("terminal view holds invalid UTF-8 or a control character", terminal,
                  [](char32_t r) { return (r < 0x20 && r != '\n') || (r >= 0x7f && r <= 0x9f); });

  std::string html = inspect::renderHtml(*snap, review, "0");
  checkCharacters("HTML view holds invalid UTF-8", html, [](char32_t) { return false; });
  std::transform(html.begin(), html.end(), html.begin(), [](unsigned char c) { return std::tolower(c); });
  if (html.find("<script") != std::string::npos) fail("HTML view holds a script", html);
  return 0;
}
