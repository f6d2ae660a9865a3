// SPDX-License-Identifier: Apache-2.0
#include "pg/protocol.hpp"

#include <algorithm>

namespace pg {

std::optional<std::string_view> Cursor::take(size_t n) {
  if (rest_.size() < n) return std::nullopt;
  auto out = rest_.substr(0, n);
  rest_.remove_prefix(n);
  return out;
}

std::optional<uint16_t> Cursor::u16() {
  auto b = take(2);
  if (!b) return std::nullopt;
  return static_cast<uint16_t>(static_cast<unsigned char>((*b)[0]) << 8 | static_cast<unsigned char>((*b)[1]));
}

std::optional<int32_t> Cursor::i32() {
  auto b = take(4);
  if (!b) return std::nullopt;
  return static_cast<int32_t>(get32(*b));
}

std::optional<std::string_view> Cursor::cstring() {
  size_t z = rest_.find('\0');
  if (z == std::string_view::npos) return std::nullopt;
  auto out = rest_.substr(0, z);
  rest_.remove_prefix(z + 1);
  return out;
}

base::Expected<void> BufferedReader::readFull(std::string& out, size_t n) {
  // Reserve no more than one buffer's worth ahead: a peer that announces a
  // huge message must send it before it costs memory.
  out.reserve(out.size() + std::min(n, kSize));
  return consume(n, [&](const char* p, size_t k) { out.append(p, k); });
}

base::Expected<void> BufferedReader::skip(size_t n) {
  return consume(n, [](const char*, size_t) {});
}

base::Expected<void> BufferedReader::consume(size_t n, const std::function<void(const char*, size_t)>& take) {
  size_t got = 0;
  while (got < n) {
    if (pos_ == end_) {
      auto r = out_ && out_->pending() ? readSending(s_, buf_.data(), buf_.size(), *out_)
                                       : s_.read(buf_.data(), buf_.size());
      if (!r) {
        if (got > 0 && r.error().kind() == base::Error::Kind::Eof) {
          return base::fail(base::Error("unexpected EOF", base::Error::Kind::Eof));
        }
        return base::fail(std::move(r.error()));
      }
      pos_ = 0;
      end_ = *r;
    }
    size_t k = std::min(n - got, end_ - pos_);
    take(buf_.data() + pos_, k);
    pos_ += k;
    got += k;
  }
  return {};
}

namespace {

// The header has arrived, so any end of stream is inside the message.
base::Error insideMessage(base::Error e) {
  if (e.kind() == base::Error::Kind::Eof) return base::Error("unexpected EOF", base::Error::Kind::Eof);
  return e;
}

base::Error malformed(const char* what) {
  return base::Error(std::string("protocol error: malformed ") + what + " message");
}

constexpr uint32_t kProtocol30 = 196608;

}  // namespace

void appendMsg(std::string& b, char type, std::string_view payload) {
  b += type;
  put32(b, static_cast<uint32_t>(payload.size() + 4));
  b += payload;
}

base::Expected<void> writeMsg(Stream& nc, char type, std::string_view payload) {
  std::string b;
  b.reserve(payload.size() + 5);
  appendMsg(b, type, payload);
  return nc.write(b.data(), b.size());
}

base::Expected<MessageHeader> readHeader(BufferedReader& r) {
  std::string head;
  if (auto got = r.readFull(head, 5); !got) return base::fail(std::move(got.error()));
  int64_t n = int64_t{get32(std::string_view(head).substr(1))} - 4;
  if (n < 0 || n > kMaxPayload) return base::fail("invalid message length " + std::to_string(n));
  return MessageHeader{head[0], static_cast<size_t>(n)};
}

base::Expected<std::string> readPayload(BufferedReader& r, const MessageHeader& h) {
  std::string payload;
  if (auto got = r.readFull(payload, h.length); !got) return base::fail(insideMessage(std::move(got.error())));
  return payload;
}

base::Expected<void> skipPayload(BufferedReader& r, const MessageHeader& h) {
  if (auto got = r.skip(h.length); !got) return base::fail(insideMessage(std::move(got.error())));
  return {};
}

base::Expected<PayloadStart> readPayloadStart(BufferedReader& r, const MessageHeader& h, size_t max) {
  PayloadStart start;
  const size_t kept = std::min(h.length, max);
  if (auto got = r.readFull(start.bytes, kept); !got) return base::fail(insideMessage(std::move(got.error())));
  if (auto skipped = r.skip(h.length - kept); !skipped) return base::fail(insideMessage(std::move(skipped.error())));
  start.cut = kept < h.length;
  return start;
}

base::Expected<Message> readMsg(BufferedReader& r) {
  auto h = readHeader(r);
  if (!h) return base::fail(std::move(h.error()));
  auto payload = readPayload(r, *h);
  if (!payload) return base::fail(std::move(payload.error()));
  return Message{h->type, std::move(*payload)};
}

void cstr(std::string& buf, std::string_view s) {
  buf += s;
  buf += '\0';
}

std::string startupMessage(std::string_view user, std::string_view database, std::string_view appName) {
  std::string body;
  put32(body, kProtocol30);
  cstr(body, "user");
  cstr(body, user);
  cstr(body, "database");
  cstr(body, database);
  cstr(body, "application_name");
  cstr(body, appName);
  cstr(body, "client_encoding");
  cstr(body, "UTF8");
  cstr(body, "DateStyle");
  cstr(body, "ISO");
  body += '\0';
  std::string msg;
  put32(msg, static_cast<uint32_t>(body.size() + 4));
  return msg + body;
}

PgError parseError(std::string_view payload, bool cut) {
  PgError e;
  Cursor c(payload);
  for (bool last = false; !last;) {
    auto code = c.take(1);
    if (!code || (*code)[0] == '\0') break;
    std::string value;
    if (auto text = c.cstring()) {
      value = *text;
    } else if (cut) {
      value = markCut(c.rest());
      last = true;
    } else {
      break;
    }
    switch ((*code)[0]) {
      case 'S': e.severity = std::move(value); break;
      case 'C': e.code = std::move(value); break;
      case 'M': e.message = std::move(value); break;
      case 'D': e.detail = std::move(value); break;
      default: break;
    }
  }
  return e;
}

base::Expected<std::vector<std::string>> parseRowDescription(std::string_view p) {
  Cursor c(p);
  auto n = c.u16();
  if (!n) return base::fail(malformed("RowDescription"));
  std::vector<std::string> cols;
  cols.reserve(*n);
  for (unsigned i = 0; i < *n; i++) {
    auto name = c.cstring();
    if (!name || !c.take(18)) return base::fail(malformed("RowDescription"));
    cols.emplace_back(*name);
  }
  return cols;
}

base::Expected<std::vector<Value>> parseDataRow(std::string_view p) {
  Cursor c(p);
  auto n = c.u16();
  if (!n) return base::fail(malformed("DataRow"));
  std::vector<Value> vals;
  vals.reserve(*n);
  for (unsigned i = 0; i < *n; i++) {
    auto len = c.i32();
    if (!len) return base::fail(malformed("DataRow"));
    if (*len < 0) {
      vals.emplace_back(std::nullopt);
      continue;
    }
    auto text = c.take(static_cast<size_t>(*len));
    if (!text) return base::fail(malformed("DataRow"));
    vals.emplace_back(std::string(*text));
  }
  return vals;
}

}  // namespace pg
