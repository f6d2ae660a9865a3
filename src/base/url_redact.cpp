#include "base/url_redact.hpp"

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

std::string redactURL(std::string_view url) {
  std::string out(url);
  if (auto span = passwordSpan(url)) out.replace(span->first, span->second - span->first, "xxxxx");
  return out;
}

}  // namespace base
