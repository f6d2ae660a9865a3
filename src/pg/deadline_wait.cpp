// SPDX-License-Identifier: Apache-2.0
#include "pg/deadline_wait.hpp"

#include <poll.h>

#include <cerrno>
#include <climits>

namespace pg {

int waitReady(int fd, short events, Deadline deadline) {
  for (;;) {
    int ms = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return ETIMEDOUT;
      ms = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, ms);
    if (r > 0) return 0;
    if (r < 0 && errno != EINTR) return errno;
  }
}

}  // namespace pg
