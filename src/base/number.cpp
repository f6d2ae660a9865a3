// SPDX-License-Identifier: Apache-2.0
#include "base/number.hpp"

#include <charconv>

namespace base {

std::optional<int64_t> parseInt64(std::string_view text) {
  // from_chars reads a "-" but never a "+": drop a plus, yet not one that
  // hides a second sign.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace base
