// SPDX-License-Identifier: Apache-2.0
#pragma once
// Waiting on a socket until it is ready or a deadline passes: the one poll
// loop under connecting, reading and writing, plain or over TLS.
#include "pg/stream.hpp"

namespace pg {

// Waits until fd is ready for events (POLLIN, POLLOUT) or reports an error
// the next call on it will show. Returns 0, ETIMEDOUT once the deadline has
// passed (also when it has passed before the call), or the errno of a failed
// poll. Interrupted waits resume.
int waitReady(int fd, short events, Deadline deadline);

}  // namespace pg
