// SPDX-License-Identifier: Apache-2.0
#include "base/number.hpp"

#include <utility>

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

std::string binarySize(size_t n) {
  for (auto [shift, unit] : {std::pair{30, " GiB"}, {20, " MiB"}, {10, " KiB"}}) {
    if (n >= (size_t{1} << shift) && n % (size_t{1} << shift) == 0) return std::to_string(n >> shift) + unit;
  }
  return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace base
