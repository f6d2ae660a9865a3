// SPDX-License-Identifier: Apache-2.0
#include "pg/stream.hpp"

namespace pg {

Deadline deadlineAfter(std::chrono::nanoseconds d) {
  auto now = Clock::now();
  if (d >= Clock::time_point::max() - now) return Clock::time_point::max();
  // Any past instant will do; the clock's epoch lies before now.
  if (d < -now.time_since_epoch()) return Clock::time_point{};
  return now + d;
}

base::Error timeoutError(std::string_view what) {
  return base::Error(std::string(what) + ": i/o timeout", base::Error::Kind::Timeout);
}

}  // namespace pg
