// SPDX-License-Identifier: Apache-2.0
// Connection strings: the input is a -dsn value, applied in URI or key=value
// form onto connection settings, and parsed as a URI and as a query string
// on its own. Beyond not crashing, no error may show a password: neither
// the password of the URI, nor that of a URL standing as a piece of the
// key=value form without "=" (its password may run on over white space).
#include <cstdint>
#include <string_view>

#include "base/uri.hpp"
#include "password_check.hpp"
#include "pgenv/dsn.hpp"

namespace {

void checkKeyValueError(std::string_view text, std::string_view error) {
  for (size_t start = 0; start < text.size();) {
    while (start < text.size() && fuzz::isAsciiSpace(text[start])) ++start;
    size_t end = start;
    while (end < text.size() && !fuzz::isAsciiSpace(text[end])) ++end;
    std::string_view piece = text.substr(start, end - start);
    if (piece.find("://") != std::string_view::npos && piece.find('=') == std::string_view::npos) {
      fuzz::checkPasswordHidden(text.substr(start), text, error);
    }
    start = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  pg::ConnConfig cfg;
  if (auto applied = pgenv::applyDsn(cfg, text); !applied) {
    if (text.starts_with("postgres://") || text.starts_with("postgresql://")) {
      fuzz::checkPasswordHidden(text, text, applied.error().text());
    } else {
      checkKeyValueError(text, applied.error().text());
    }
  }
  if (auto uri = base::parseUri(text); !uri) fuzz::checkPasswordHidden(text, text, uri.error().text());
  (void)base::parseQuery(text);
  return 0;
}
