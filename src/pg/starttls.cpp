// Asking the server for TLS before the startup message.
#include "base/quote_byte.hpp"
#include "pg/conn_impl.hpp"
#include "pg/tls.hpp"
#include "pg/wire.hpp"

namespace pg {

base::Status startTLS(Conn& c, std::string_view mode) {
  Conn::Impl& im = *c.impl;
  static const unsigned char sslRequest[8] = {0x00, 0x00, 0x00, 0x08, 0x04, 0xd2, 0x16, 0x2f};
  if (auto e = im.nc->write(sslRequest, sizeof sslRequest)) return e;
  // Straight from the socket: no byte beyond the answer may be consumed.
  unsigned char answer = 0;
  if (auto n = im.nc->read(&answer, 1); !n) return n.error();
  if (answer == 'N') {
    if (mode == "prefer") return {};
    return base::Error("server does not support SSL, but sslmode=" + std::string(mode) + " requires it");
  }
  if (answer != 'S') return base::Error("unexpected SSL response byte " + base::quoteByte(answer));
  auto tls = upgradeTLS(std::move(im.nc), im.cfg, mode);
  if (!tls) return tls.error();
  im.nc = std::move(*tls);
  c.TLS = true;
  return {};
}

}  // namespace pg
