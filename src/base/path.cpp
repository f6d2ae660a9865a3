// SPDX-License-Identifier: Apache-2.0
#include "base/path.hpp"

#include <vector>

namespace base {

std::string cleanPath(std::string_view p) {
  bool rooted = !p.empty() && p[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t leadingUp = 0;  // ".." elements a relative path cannot cancel
  while (!p.empty()) {
    std::size_t slash = p.find('/');
    std::string_view e = p.substr(0, slash);
    p = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
    if (e.empty() || e == ".") continue;
    if (e != "..") {
      parts.push_back(e);
    } else if (!parts.empty()) {
      parts.pop_back();
    } else if (!rooted) {
      ++leadingUp;
    }
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < leadingUp; ++i) out += i == 0 ? ".." : "/..";
  for (std::string_view e : parts) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += e;
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return name.empty() ? "" : cleanPath(name);
  return cleanPath(std::string(dir) + "/" + std::string(name));
}

}  // namespace base
