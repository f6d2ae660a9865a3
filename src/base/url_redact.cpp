// SPDX-License-Identifier: Apache-2.0
#include "base/url_redact.hpp"

#include <algorithm>

namespace base {

std::optional<std::pair<std::size_t, std::size_t>> passwordSpan(std::string_view url) {
  std::size_t start = 0;
  if (auto s = url.find("://"); s != std::string_view::npos) {
    start = s + 3;
  } else if (url.starts_with("//")) {
    start = 2;
  }
  std::size_t at = url.rfind('@');
  if (at == std::string_view::npos || at < start) return std::nullopt;
  std::size_t colon = url.find(':', start);
  if (colon >= at) return std::nullopt;
  return std::pair{colon + 1, at};
}

std::string redactUrl(std::string_view url) { return redactUrlPiece(url, url); }

std::string redactUrlPiece(std::string_view text, std::string_view piece) {
  std::string out(piece);
  auto span = passwordSpan(text);
  if (!span) return out;
  auto begin = static_cast<std::size_t>(piece.data() - text.data());
  std::size_t from = std::max(span->first, begin);
  std::size_t to = std::min(span->second, begin + piece.size());
  // An empty password inside the piece still shows as "xxxxx"; a password
  // that only touches the piece's edge leaves it as it is.
  if (from > to || (from == to && span->first != span->second)) return out;
  out.replace(from - begin, to - from, "xxxxx");
  return out;
}

std::string redactUrlsIn(std::string_view text) {
  std::string out;
  std::size_t done = 0;  // text before this offset is in out
  for (std::size_t s = text.find("://"); s != std::string_view::npos; s = text.find("://", done)) {
    std::size_t end = std::min(text.find_first_of(" \t\n\v\f\r", s), text.size());
    // The scheme in front needs no look: the password can only follow "://".
    out.append(text.substr(done, s - done));
    out += redactUrl(text.substr(s, end - s));
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace base
