// SPDX-License-Identifier: Apache-2.0
#include "pg/outbox.hpp"

#include <cerrno>

#include "pg/deadline_wait.hpp"

namespace pg {

base::Expected<size_t> readSending(Stream& s, void* buf, size_t n, Outbox& out) {
  const Deadline deadline = s.deadline();
  auto timedOut = [&] {
    const char* op = out.sent < out.due ? "write" : "read";
    return base::fail(timeoutError(std::string(op) + " " + s.describe()));
  };
  if (deadline && Clock::now() >= *deadline) return timedOut();
  for (;;) {
    short events = 0;
    while (out.pending()) {
      auto w = s.writeNow(out.bytes.data() + out.sent, out.bytes.size() - out.sent);
      if (!w) return base::fail(std::move(w.error()));
      if (w->n == 0) {
        events |= w->waitFor;
        break;
      }
      out.sent += w->n;
    }
    auto r = s.readNow(buf, n);
    if (!r) return base::fail(std::move(r.error()));
    if (r->n > 0) return r->n;
    events |= r->waitFor;
    if (int err = waitReady(s.fd(), events, deadline); err == ETIMEDOUT) {
      return timedOut();
    } else if (err != 0) {
      return base::fail("poll " + s.describe() + ": " + base::errnoText(err));
    }
  }
}

}  // namespace pg
