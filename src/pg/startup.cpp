// The startup message and the exchange that follows it.
#include <cstdint>

#include "base/quote_byte.hpp"
#include "pg/auth.hpp"
#include "pg/bytes.hpp"
#include "pg/conn_impl.hpp"
#include "pg/wire.hpp"

namespace pg {

namespace {

constexpr uint32_t kProtocol30 = 196608;

// "name\0value\0...": the name and the value up to the next zero byte.
void storeParam(std::map<std::string, std::string>& params, std::string_view p) {
  size_t z = p.find('\0');
  if (z == std::string_view::npos) return;
  auto rest = p.substr(z + 1);
  params[std::string(p.substr(0, z))] = std::string(rest.substr(0, rest.find('\0')));
}

base::Status authenticate(Conn::Impl& im, AuthExchange& ex, std::string_view p) {
  if (p.size() < 4) return base::Error("short auth message");
  uint32_t code = get32(p);
  switch (code) {
    case 0:
      return acceptAuthenticationOk(ex);
    case 3: case 5: case 10: case 11: case 12: {
      auto answer = answerPasswordRequest(ex, code, p.substr(4));
      if (!answer) return answer.error();
      if (*answer) return writeMsg(*im.nc, 'p', **answer);
      return {};
    }
    default:
      return base::Error("unsupported authentication method (code " + std::to_string(code) +
                         "); use password/md5/scram or local peer auth");
  }
}

}  // namespace

std::string startupMessage(const ConnConfig& cfg) {
  std::string body;
  put32(body, kProtocol30);
  cstr(body, "user");
  cstr(body, cfg.User);
  cstr(body, "database");
  cstr(body, cfg.Database);
  cstr(body, "application_name");
  cstr(body, cfg.AppName.empty() ? "brivane-ostrel" : cfg.AppName);
  cstr(body, "client_encoding");
  cstr(body, "UTF8");
  cstr(body, "DateStyle");
  cstr(body, "ISO");
  body += '\0';
  std::string msg;
  put32(msg, static_cast<uint32_t>(body.size() + 4));
  return msg + body;
}

base::Status startup(Conn& c) {
  Conn::Impl& im = *c.impl;
  std::string msg = startupMessage(im.cfg);
  if (auto e = im.nc->write(msg.data(), msg.size())) return e;
  AuthExchange ex{im.cfg.User, im.cfg.Password, im.nc->deadline(), nullptr, false};
  for (;;) {
    auto m = readMsg(*im.r);
    if (!m) return m.error();
    switch (m->type) {
      case 'R':
        if (auto e = authenticate(im, ex, m->payload)) return e;
        break;
      case 'S':
        storeParam(c.Params, m->payload);
        break;
      case 'K':
      case 'N':
        break;
      case 'E':
        return base::Error::server(parseError(m->payload));
      case 'Z':
        return {};
      default:
        return base::Error("unexpected message " + base::quoteByte(static_cast<unsigned char>(m->type)) +
                           " during startup");
    }
  }
}

}  // namespace pg

