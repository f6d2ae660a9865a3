// SPDX-License-Identifier: Apache-2.0
#include "base/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "base/text.hpp"

namespace base {

Expected<void> randomBytes(std::span<unsigned char> out) {
  while (!out.empty()) {
    ssize_t r = ::getrandom(out.data(), out.size(), 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail("getrandom: " + errnoText(errno));
    }
    out = out.subspan(static_cast<size_t>(r));  // large requests come back short
  }
  return {};
}

}  // namespace base
