// Message framing, connecting and closing.
#include <cstdint>

#include "pg/bytes.hpp"
#include "pg/conn_impl.hpp"
#include "pg/socket.hpp"
#include "pg/wire.hpp"

namespace pg {

namespace {

// How long Close may spend on its goodbye. A peer that has stopped reading
// must not hold the program at its very end; the server copes without one.
constexpr auto kTerminateTimeout = std::chrono::seconds(1);

base::Expected<std::unique_ptr<Stream>> dial(const ConnConfig& cfg) {
  if (!cfg.Host.empty() && cfg.Host[0] == '/') return dialUnix(socketPath(cfg.Host, cfg.Port), cfg.ConnectTimeout);
  return dialTCP(cfg.Host, cfg.Port, cfg.ConnectTimeout);
}

// Closes the stream without a goodbye.
void drop(Conn::Impl& im) {
  if (im.nc) im.nc->close();
  im.nc.reset();
}

}  // namespace

base::Status writeMsg(Stream& nc, char type, std::string_view payload) {
  std::string b;
  b.reserve(payload.size() + 5);
  b += type;
  put32(b, static_cast<uint32_t>(payload.size() + 4));
  b += payload;
  return nc.write(b.data(), b.size());
}

base::Expected<MessageHeader> readHeader(BufferedReader& r) {
  std::string head;
  if (auto e = r.readFull(head, 5)) return base::fail(*e);
  int64_t n = int64_t{get32(std::string_view(head).substr(1))} - 4;
  if (n < 0 || n > kMaxPayload) return base::fail("invalid message length " + std::to_string(n));
  return MessageHeader{head[0], static_cast<size_t>(n)};
}

namespace {

// The header has arrived, so any end of stream is inside the message.
base::Error insideMessage(base::Error e) {
  if (e.kind() == base::Error::Kind::Eof) return base::Error("unexpected EOF", base::Error::Kind::Eof);
  return e;
}

}  // namespace

base::Expected<std::string> readPayload(BufferedReader& r, const MessageHeader& h) {
  std::string payload;
  if (auto e = r.readFull(payload, h.length)) return base::fail(insideMessage(std::move(*e)));
  return payload;
}

base::Status skipPayload(BufferedReader& r, const MessageHeader& h) {
  if (auto e = r.skip(h.length)) return insideMessage(std::move(*e));
  return std::nullopt;
}

base::Expected<Message> readMsg(BufferedReader& r) {
  auto h = readHeader(r);
  if (!h) return base::fail(std::move(h.error()));
  auto payload = readPayload(r, *h);
  if (!payload) return base::fail(std::move(payload.error()));
  return Message{h->type, std::move(*payload)};
}

PgError parseError(std::string_view payload) {
  PgError e;
  Cursor c(payload);
  for (;;) {
    auto code = c.take(1);
    if (!code || (*code)[0] == '\0') break;
    auto value = c.cstring();
    if (!value) break;
    switch ((*code)[0]) {
      case 'S': e.Severity = *value; break;
      case 'C': e.Code = *value; break;
      case 'M': e.Message = *value; break;
      case 'D': e.Detail = *value; break;
      default: break;
    }
  }
  return e;
}

void cstr(std::string& buf, std::string_view s) {
  buf += s;
  buf += '\0';
}

Conn::Conn() = default;

Conn::~Conn() { Close(*this); }

base::Expected<std::unique_ptr<Conn>> Connect(const ConnConfig& in) {
  ConnConfig cfg = in;
  if (cfg.ConnectTimeout == Duration::zero()) cfg.ConnectTimeout = std::chrono::seconds(10);
  if (cfg.QueryTimeout == Duration::zero()) cfg.QueryTimeout = std::chrono::seconds(60);

  auto nc = dial(cfg);
  if (!nc) return base::fail(nc.error());
  // One deadline covers TLS, the startup exchange and authentication.
  (*nc)->setDeadline(deadlineAfter(cfg.ConnectTimeout));

  auto c = std::make_unique<Conn>();
  c->impl = std::make_unique<Conn::Impl>();
  Conn::Impl& im = *c->impl;
  im.nc = std::move(*nc);
  im.cfg = cfg;

  bool unixSocket = !cfg.Host.empty() && cfg.Host[0] == '/';
  std::string mode = cfg.SSLMode.empty() ? "prefer" : cfg.SSLMode;
  if (!unixSocket && mode != "disable" && mode != "allow") {
    if (auto e = startTLS(*c, mode)) {
      drop(im);
      return base::fail(*e);
    }
  }
  im.r.emplace(*im.nc);
  if (auto e = startup(*c)) {
    drop(im);
    return base::fail(*e);
  }
  im.nc->setDeadline(std::nullopt);
  return c;
}

void Close(Conn& c) {
  if (!c.impl || !c.impl->nc) return;
  Conn::Impl& im = *c.impl;
  // After a failed exchange the server may be waiting inside a message, so a
  // Terminate would only be misread; just drop the connection then.
  if (!im.broken) {
    im.nc->setDeadline(deadlineAfter(kTerminateTimeout));
    (void)writeMsg(*im.nc, 'X', "");
  }
  drop(im);
}

}  // namespace pg
