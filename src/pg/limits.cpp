// SPDX-License-Identifier: Apache-2.0
#include "pg/limits.hpp"

namespace pg {

std::string markCut(std::string_view start) {
  // The last character's first byte, and how many bytes it announces.
  size_t lead = start.size();
  while (lead > 0 && start.size() - lead < 4 && (static_cast<unsigned char>(start[lead - 1]) & 0xc0) == 0x80) --lead;
  if (lead > 0) {
    const auto b = static_cast<unsigned char>(start[lead - 1]);
    const size_t announced = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
    if (lead - 1 + announced > start.size()) start = start.substr(0, lead - 1);
  }
  return std::string(start) + std::string(kCutMark);
}

std::string cutText(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  return markCut(text.substr(0, max));
}

}  // namespace pg
