#pragma once
// Message framing and the steps of a connection, for the protocol code and
// its tests.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pg/conn.hpp"
#include "pg/pg_error.hpp"
#include "pg/reader.hpp"
#include "pg/stream.hpp"

namespace pg {

// Largest payload a backend message may announce.
constexpr int64_t kMaxPayload = int64_t{1} << 30;

struct Message {
  char type = 0;
  std::string payload;
};

struct MessageHeader {
  char type = 0;
  size_t length = 0;  // of the payload, at most kMaxPayload
};

// One frontend message (type, length, payload) in a single write.
base::Status writeMsg(Stream& nc, char type, std::string_view payload);
base::Expected<Message> readMsg(BufferedReader& r);
// The parts of readMsg, for a reader that decides on the length whether the
// payload is worth keeping: the header, then the payload read or skipped.
base::Expected<MessageHeader> readHeader(BufferedReader& r);
base::Expected<std::string> readPayload(BufferedReader& r, const MessageHeader& h);
base::Status skipPayload(BufferedReader& r, const MessageHeader& h);
// Never fails: whatever fields were found are returned.
PgError parseError(std::string_view payload);
// Appends s and a terminating zero byte.
void cstr(std::string& buf, std::string_view s);

std::string startupMessage(const ConnConfig& cfg);
// Sends the startup message and runs the exchange until ReadyForQuery.
base::Status startup(Conn& c);
// The SSLRequest exchange over the plain socket; mode is the effective sslmode.
base::Status startTLS(Conn& c, std::string_view mode);

}  // namespace pg
