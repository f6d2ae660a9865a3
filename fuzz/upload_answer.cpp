// SPDX-License-Identifier: Apache-2.0
// The analysis service's answer: the input's first line is the status line,
// the rest the body. The status line gives the status text, the body is
// decoded, and its texts are made safe for the terminal as the upload step
// prints them. Checks:
// - mending invalid UTF-8 changes nothing in a body the JSON parser takes as
//   it is: the body and the parser's own rewriting of it decode alike;
// - the status text is empty or starts with the three-digit code;
// - no control character survives terminalSafe.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "upload/answer.hpp"
#include "upload/http_status.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool same(const upload::UploadResponse& a, const upload::UploadResponse& b) {
  return a.id == b.id && a.summaryUrl == b.summaryUrl && a.score == b.score && a.grade == b.grade &&
         a.counts == b.counts && a.error == b.error;
}

void checkTerminalSafe(std::string_view text) {
  std::string out = base::terminalSafe(text);
  for (std::string_view rest = out; !rest.empty();) {
    base::DecodedRune d = base::decodeRune(rest);
    if (!d.valid || d.rune < 0x20 || (d.rune >= 0x7f && d.rune < 0xa0)) fail("terminalSafe lets through", out);
    rest.remove_prefix(d.size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t eol = input.find('\n');
  std::string_view line = input.substr(0, eol == std::string_view::npos ? input.size() : eol + 1);
  std::string_view body = input.substr(line.size());

  std::string status = upload::statusText(line);
  if (!status.empty() && (status.size() < 3 || status.find_first_not_of("0123456789") < 3 ||
                          (status.size() > 3 && status[3] != ' '))) {
    fail("status text", status);
  }
  checkTerminalSafe(status);

  auto answer = upload::decodeAnswer(body);
  if (answer) {
    for (const std::string* text : {&answer->id, &answer->summaryUrl, &answer->grade, &answer->error}) {
      checkTerminalSafe(*text);
    }
  }
  auto doc = nlohmann::ordered_json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_discarded()) {
    auto again = upload::decodeAnswer(doc.dump());
    if (answer.has_value() != again.has_value() || (answer && !same(*answer, *again))) {
      fail("decodes unlike its rewriting", body);
    }
  }
  return 0;
}
