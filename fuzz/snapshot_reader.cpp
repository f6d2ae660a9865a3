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

#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/findings.hpp"
#include "inspect/html_view.hpp"
#include "inspect/reader.hpp"
#include "inspect/terminal_view.hpp"
#include "view_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  auto snap = inspect::parseSnapshot(file);
  if (!snap) return 0;
  if (!nlohmann::json::accept(file)) fuzz::failView("accepted what is not JSON", file);

  inspect::Review review = inspect::review(*snap);
  fuzz::checkTerminalView(inspect::renderTerminal(*snap, review, /*color=*/false));
  fuzz::checkHtmlView(inspect::renderHtml(*snap, review, "0"));
  return 0;
}
