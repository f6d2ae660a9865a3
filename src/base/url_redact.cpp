#include "base/url_redact.hpp"

namespace base {

std::string redactURL(std::string_view url) {
  // The authority starts after "//" (after the scheme, or at the start for a
  // text without one) and ends at the first "/", "?" or "#".
  std::size_t start = 0;
  if (auto s = url.find("://"); s != std::string_view::npos) {
    start = s + 3;
  } else if (url.starts_with("//")) {
    start = 2;
  }
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  std::string_view authority = url.substr(start, end - start);

  std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);

  std::string out(url.substr(0, start + colon + 1));
  out += "xxxxx";
  out += url.substr(start + at);
  return out;
}

}  // namespace base
