// SPDX-License-Identifier: Apache-2.0
#pragma once
// The byte stream a connection speaks over: a socket, or TLS over a socket.
// The protocol code never knows which. Time limits are absolute deadlines on
// a steady clock, passed down to every read and write.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace pg {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;  // nullopt: no deadline

// now + d, saturating instead of overflowing for huge durations.
Deadline deadlineAfter(std::chrono::nanoseconds d);

// What a passed deadline gives: "<what>: i/o timeout", of kind Timeout, where
// what names the operation ("read tcp 127.0.0.1:40000->127.0.0.1:5432").
base::Error timeoutError(std::string_view what);

// What one step of non-blocking I/O did.
struct IoStep {
  size_t n = 0;       // bytes moved; 0 when nothing could move yet
  short waitFor = 0;  // then the poll events (POLLIN, POLLOUT) to wait for
};

class Stream {
 public:
  virtual ~Stream() = default;
  // Reads at least one and at most n bytes. End of stream is an error of kind Eof;
  // a passed deadline an error of kind Timeout.
  virtual base::Expected<size_t> read(void* buf, size_t n) = 0;
  // Writes all n bytes, or fails.
  virtual base::Expected<void> write(const void* buf, size_t n) = 0;
  // Reads or writes whatever can move at once (n > 0), without waiting and
  // without looking at the deadline; the caller waits as the step says. The
  // end of the stream is an error of kind Eof. A write that moved nothing
  // must be repeated with the same bytes. A read may ask for the wait without
  // trying when it knows nothing is there yet; the read after the wait tries.
  virtual base::Expected<IoStep> readNow(void* buf, size_t n) = 0;
  virtual base::Expected<IoStep> writeNow(const void* buf, size_t n) = 0;
  // Applies to every later read and write; a deadline in the past fails them at once.
  virtual void setDeadline(Deadline d) = 0;
  virtual Deadline deadline() const = 0;
  // The underlying socket descriptor (a TLS stream runs over it), or -1.
  virtual int fd() const = 0;
  // How errors name the connection, e.g. "tcp 127.0.0.1:40000->127.0.0.1:5432".
  virtual std::string describe() const = 0;
  virtual void close() = 0;
};

}  // namespace pg
