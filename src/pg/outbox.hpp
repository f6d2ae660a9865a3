// SPDX-License-Identifier: Apache-2.0
#pragma once
// A batch of frontend messages that goes out while the answers to it are
// read. Why no batch size can deadlock: the client never waits on a write
// alone; whenever it must wait, one poll covers "readable or writable". So a
// server blocked on sending an answer is always drained, and once drained it
// reads the next query, which frees room for the rest of the batch. Neither
// side can be left waiting for the other to read; the size of the batch
// costs only the memory that holds it.
#include <cstddef>
#include <string>

#include "base/error.hpp"
#include "pg/stream.hpp"

namespace pg {

struct Outbox {
  std::string bytes;  // the messages of the batch, back to back
  size_t sent = 0;
  // The end of the message whose answer is being read. A time-out before it
  // has all gone out is the write's, as it would be without the batch.
  size_t due = 0;

  bool pending() const { return sent < bytes.size(); }
};

// Reads at least one and at most n bytes from s within s's deadline, as
// Stream::read does, sending what it can of out meanwhile. A failed send fails
// the read with the send's error: the connection is gone either way.
base::Expected<size_t> readSending(Stream& s, void* buf, size_t n, Outbox& out);

}  // namespace pg
