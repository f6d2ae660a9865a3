// SPDX-License-Identifier: Apache-2.0
#include "pg/conn.hpp"

#include <optional>

#include "base/program.hpp"
#include "base/quote.hpp"
#include "pg/auth.hpp"
#include "pg/protocol.hpp"
#include "pg/socket.hpp"
#include "pg/tls.hpp"
#include "pg/wipe.hpp"

namespace pg {

struct Conn::State {
  std::unique_ptr<Stream> nc;       // the socket, or TLS over it
  std::optional<BufferedReader> r;  // over nc, created after TLS negotiation
  Outbox out;                       // the batch of queries being sent, through r
  Duration queryTimeout{};          // with its default filled in
  std::map<std::string, std::string> params;
  bool tls = false;
  // Set when a query failed in the middle of an exchange (stream error,
  // deadline, malformed message): the protocol state is unknown from then on.
  std::optional<base::Error> broken;

  base::Expected<Result> exchange(size_t maxBytes);
};

namespace {

// The socket deadline lies this far beyond the server's statement timeout.
constexpr Duration kQueryGrace = std::chrono::seconds(15);

// How long close may spend on its goodbye. A peer that has stopped reading
// must not hold the program at its very end; the server copes without one.
constexpr Duration kTerminateTimeout = std::chrono::seconds(1);

base::Expected<std::unique_ptr<Stream>> dial(const ConnConfig& cfg, Duration timeout) {
  if (cfg.usesUnixSocket()) return dialUnix(socketPath(cfg.host, cfg.port), timeout);
  return dialTcp(cfg.host, cfg.port, timeout);
}

// "name\0value\0...": the name and the value up to the next zero byte.
void storeParam(std::map<std::string, std::string>& params, std::string_view p) {
  size_t z = p.find('\0');
  if (z == std::string_view::npos) return;
  auto rest = p.substr(z + 1);
  params[std::string(p.substr(0, z))] = std::string(rest.substr(0, rest.find('\0')));
}

base::Expected<void> authenticate(Stream& nc, AuthExchange& ex, std::string_view p) {
  if (p.size() < 4) return base::fail("short auth message");
  uint32_t code = get32(p);
  switch (code) {
    case 0:
      return acceptAuthenticationOk(ex);
    case 3: case 5: case 10: case 11: case 12: {
      auto answer = answerPasswordRequest(ex, code, p.substr(4));
      if (!answer) return base::fail(std::move(answer.error()));
      if (!*answer) return {};
      // Built in one allocation and wiped once written: it may hold the password.
      std::string msg;
      msg.reserve((*answer)->size() + 5);
      appendMsg(msg, 'p', **answer);
      wipe(**answer);
      auto written = nc.write(msg.data(), msg.size());
      wipe(msg);
      return written;
    }
    default:
      return base::fail("unsupported authentication method (code " + std::to_string(code) +
                        "); use password/md5/scram or local peer auth");
  }
}

// Sends the startup message and runs the exchange until ReadyForQuery.
base::Expected<void> startup(Stream& nc, BufferedReader& r, const ConnConfig& cfg,
                             std::map<std::string, std::string>& params) {
  std::string msg =
      startupMessage(cfg.user, cfg.database, cfg.appName.empty() ? base::kProgramName : std::string_view(cfg.appName));
  if (auto w = nc.write(msg.data(), msg.size()); !w) return w;
  AuthExchange ex{cfg.user, cfg.password, nc.deadline(), std::nullopt, false};
  for (;;) {
    auto m = readMsg(r);
    if (!m) return base::fail(std::move(m.error()));
    switch (m->type) {
      case 'R':
        if (auto a = authenticate(nc, ex, m->payload); !a) return a;
        break;
      case 'S':
        storeParam(params, m->payload);
        break;
      case 'K':
      case 'N':
        break;
      case 'E':
        return base::fail(serverError(parseError(m->payload)));
      case 'Z':
        return {};
      default:
        return base::fail("unexpected message " + base::quoteByte(static_cast<unsigned char>(m->type)) +
                          " during startup");
    }
  }
}

}  // namespace

Conn::Conn(std::unique_ptr<State> state) : state_(std::move(state)) {}
Conn::Conn(Conn&& other) noexcept = default;
Conn& Conn::operator=(Conn&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}
Conn::~Conn() { close(); }

// The settings are read where they are, never copied: they hold the password.
base::Expected<Conn> Conn::connect(const ConnConfig& cfg) {
  auto st = std::make_unique<State>();
  const Duration connectTimeout = cfg.connectTimeout == Duration::zero() ? kDefaultConnectTimeout : cfg.connectTimeout;
  st->queryTimeout = cfg.queryTimeout == Duration::zero() ? kDefaultQueryTimeout : cfg.queryTimeout;

  auto nc = dial(cfg, connectTimeout);
  if (!nc) return base::fail(std::move(nc.error()));
  st->nc = std::move(*nc);
  // One deadline covers TLS, the startup exchange and authentication.
  st->nc->setDeadline(deadlineAfter(connectTimeout));
  // Until the connection is ready, a failure drops it without a goodbye. (A
  // failed TLS handshake has taken the socket with it already.)
  auto drop = [&st](base::Error e) {
    if (st->nc) st->nc->close();
    return base::fail(std::move(e));
  };

  const TlsPolicy policy = tlsPolicy(cfg.sslMode, cfg.usesUnixSocket(), !cfg.sslRootCert.empty());
  if (policy.negotiate) {
    auto tls = startTls(st->nc, policy, cfg.host, cfg.sslRootCert);
    if (!tls) return drop(std::move(tls.error()));
    st->tls = *tls;
  }
  st->r.emplace(*st->nc, &st->out);
  if (auto s = startup(*st->nc, *st->r, cfg, st->params); !s) return drop(std::move(s.error()));
  st->nc->setDeadline(std::nullopt);
  return Conn(std::move(st));
}

// Reads the answer to one query up to ReadyForQuery, sending the rest of the
// batch meanwhile. Every failure but a server error and an oversized result
// leaves the connection in an unknown state and marks it broken. Once the
// result outgrows maxBytes its rows are read and dropped (a row that alone
// would outgrow it is never held in memory), so the connection stays usable.
base::Expected<Result> Conn::State::exchange(size_t maxBytes) {
  auto broke = [this](base::Error e) {
    broken = e;
    return base::fail(std::move(e));
  };

  std::optional<Result> res;
  size_t used = 0;
  bool tooLarge = false;
  std::optional<PgError> firstError;
  auto dropResult = [&] {
    tooLarge = true;
    res.reset();
  };
  for (;;) {
    auto h = readHeader(*r);
    if (!h) return broke(std::move(h.error()));
    // Rows without a description have no meaning.
    if (h->type == 'D' && (!res || tooLarge || h->length > maxBytes - used)) {
      if (auto skipped = skipPayload(*r, *h); !skipped) return broke(std::move(skipped.error()));
      if (res) dropResult();
      continue;
    }
    auto payload = readPayload(*r, *h);
    if (!payload) return broke(std::move(payload.error()));
    switch (h->type) {
      case 'T': {
        auto cols = parseRowDescription(*payload);
        if (!cols) return broke(std::move(cols.error()));
        if (tooLarge) break;
        res.emplace();
        res->index = makeIndex(*cols);
        res->cols = std::move(*cols);
        used = resultBytes(*res);
        if (used > maxBytes) dropResult();
        break;
      }
      case 'D': {
        auto vals = parseDataRow(*payload);
        if (!vals) return broke(std::move(vals.error()));
        size_t cost = rowBytes(*vals);
        if (cost > maxBytes - used) {
          dropResult();
          break;
        }
        used += cost;
        res->rows.emplace_back(res->index, std::move(*vals));
        break;
      }
      case 'E':
        if (!firstError) firstError = parseError(*payload);
        break;
      case 'Z':
        if (firstError) return base::fail(serverError(std::move(*firstError)));
        if (tooLarge) return base::fail(base::Error("result set too large", base::Error::Kind::TooLarge));
        return res ? std::move(*res) : Result{};
      default:
        break;
    }
  }
}

base::Expected<Result> Conn::query(std::string_view sql, size_t maxResultBytes) {
  std::optional<base::Expected<Result>> answer;
  const std::string one(sql);
  queryBatch({&one, 1}, [&] { return maxResultBytes; }, [&](base::Expected<Result> r) { answer = std::move(r); });
  return std::move(*answer);
}

void Conn::queryBatch(std::span<const std::string> sqls, const std::function<size_t()>& limit,
                      const std::function<void(base::Expected<Result>)>& take) {
  if (!state_ || !state_->nc) {
    for (size_t i = 0; i < sqls.size(); ++i) take(base::fail("query on a closed connection"));
    return;
  }
  State& st = *state_;
  // The whole batch goes out while the answers come in (see Outbox): the
  // server reads each query when it is done with the one before.
  std::vector<size_t> ends;
  for (const std::string& sql : sqls) {
    appendMsg(st.out.bytes, 'Q', std::string_view(sql.c_str(), sql.size() + 1));
    ends.push_back(st.out.bytes.size());
  }
  const Duration t = st.queryTimeout;
  const Duration wait = t > Duration::max() - kQueryGrace ? Duration::max() : t + kQueryGrace;
  for (size_t i = 0; i < sqls.size(); ++i) {
    if (st.broken) {
      take(base::fail(base::Error::wrap("connection unusable after earlier failure", *st.broken)));
      continue;
    }
    st.out.due = ends[i];
    st.nc->setDeadline(deadlineAfter(wait));
    take(st.exchange(limit()));
  }
  st.out = Outbox{};
  st.nc->setDeadline(std::nullopt);
}

base::Expected<void> Conn::exec(std::string_view sql) {
  auto r = query(sql);
  if (!r) return base::fail(std::move(r.error()));
  return {};
}

void Conn::close() noexcept {
  if (!state_ || !state_->nc) return;
  State& st = *state_;
  // After a failed exchange the server may be waiting inside a message, so a
  // Terminate would only be misread; just drop the connection then.
  if (!st.broken) {
    st.nc->setDeadline(deadlineAfter(kTerminateTimeout));
    (void)writeMsg(*st.nc, 'X', "");
  }
  st.r.reset();
  st.nc->close();
  st.nc.reset();
}

const std::map<std::string, std::string>& Conn::params() const {
  static const std::map<std::string, std::string> none;
  return state_ ? state_->params : none;
}

bool Conn::usesTls() const { return state_ && state_->tls; }

}  // namespace pg
