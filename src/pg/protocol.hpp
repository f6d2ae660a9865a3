// SPDX-License-Identifier: Apache-2.0
#pragma once
// The frontend/backend protocol 3.0 as bytes: big-endian integers, a cursor
// over a payload that never reads past its end, the buffered reader every
// backend message comes through, message framing, and the messages the client
// builds or parses.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "pg/limits.hpp"
#include "pg/outbox.hpp"
#include "pg/pg_error.hpp"
#include "pg/result.hpp"
#include "pg/stream.hpp"

namespace pg {

// p must hold at least 4 bytes.
inline uint32_t get32(std::string_view p) {
  auto u = reinterpret_cast<const unsigned char*>(p.data());
  return uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 | uint32_t{u[3]};
}

inline void put32(std::string& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xff);
}

class Cursor {
 public:
  explicit Cursor(std::string_view p) : rest_(p) {}

  std::optional<std::string_view> take(size_t n);
  std::optional<uint16_t> u16();
  std::optional<int32_t> i32();
  // The text up to the next zero byte, which is consumed too.
  std::optional<std::string_view> cstring();
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

class BufferedReader {
 public:
  static constexpr size_t kSize = 65536;

  // Whenever it must wait for input it also sends what is pending in out.
  explicit BufferedReader(Stream& s, Outbox* out = nullptr) : s_(s), out_(out), buf_(kSize) {}

  // Appends exactly n bytes to out, growing it as the bytes arrive. The end
  // of the stream before the first of them is the stream's "EOF" error; after
  // some of them it is "unexpected EOF".
  base::Expected<void> readFull(std::string& out, size_t n);
  // Reads and drops exactly n bytes, holding no more than the buffer.
  base::Expected<void> skip(size_t n);

 private:
  // Passes exactly n bytes to take, in pieces, as they arrive.
  base::Expected<void> consume(size_t n, const std::function<void(const char*, size_t)>& take);

  Stream& s_;
  Outbox* out_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

struct Message {
  char type = 0;
  std::string payload;
};

struct MessageHeader {
  char type = 0;
  size_t length = 0;  // of the payload, at most kMaxPayload
};

// The first bytes of a payload; cut when the payload went on beyond them.
struct PayloadStart {
  std::string bytes;
  bool cut = false;
};

// One frontend message (type, length, payload), appended to b or sent in a
// single write.
void appendMsg(std::string& b, char type, std::string_view payload);
base::Expected<void> writeMsg(Stream& nc, char type, std::string_view payload);
base::Expected<Message> readMsg(BufferedReader& r);
// The parts of readMsg, for a reader that decides on the length whether the
// payload is worth keeping: the header, then the payload read or skipped.
base::Expected<MessageHeader> readHeader(BufferedReader& r);
base::Expected<std::string> readPayload(BufferedReader& r, const MessageHeader& h);
base::Expected<void> skipPayload(BufferedReader& r, const MessageHeader& h);
// At most max bytes of the payload; the rest is skipped unread.
base::Expected<PayloadStart> readPayloadStart(BufferedReader& r, const MessageHeader& h, size_t max);

// Appends s and a terminating zero byte.
void cstr(std::string& buf, std::string_view s);

// The startup message (length, protocol 3.0, the parameters, a zero byte).
std::string startupMessage(std::string_view user, std::string_view database, std::string_view appName);

// ErrorResponse: never fails; whatever fields were found are returned. Of a
// payload that was cut, the last field (without its zero byte) is kept cut.
PgError parseError(std::string_view payload, bool cut = false);
// RowDescription: the column names (the type data after each is skipped).
base::Expected<std::vector<std::string>> parseRowDescription(std::string_view payload);
// DataRow: the values, NULL for a negative length.
base::Expected<std::vector<Value>> parseDataRow(std::string_view payload);

}  // namespace pg
