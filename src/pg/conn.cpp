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

// A result set refused for its size, with the reason when it is not the
// caller's limit.
base::Error tooLarge(std::string_view reason = {}) {
  std::string text(kResultTooLarge);
  if (!reason.empty()) text += ": " + std::string(reason);
  return base::Error(std::move(text), base::Error::Kind::TooLarge);
}

// How long close may spend on its goodbye. A peer that has stopped reading
// must not hold the program at its very end; the server copes without one.
constexpr Duration kTerminateTimeout = std::chrono::seconds(1);

base::Expected<std::unique_ptr<Stream>> dial(const ConnConfig& cfg, Duration timeout) {
  if (cfg.usesUnixSocket()) return dialUnix(socketPath(cfg.host, cfg.port), timeout);
  return dialTcp(cfg.host, cfg.port, timeout);
}

// "name\0value\0...": the name and the value up to the next zero byte. Of
// a message that was cut, the value is kept cut; a name that was cut is no
// name the program knows. Beyond kMaxParameters new names are dropped.
void storeParam(std::map<std::string, std::string>& params, const PayloadStart& p) {
  std::string_view text = p.bytes;
  size_t z = text.find('\0');
  if (z == std::string_view::npos) return;
  std::string name(text.substr(0, z));
  if (params.size() >= kMaxParameters && !params.contains(name)) return;
  auto rest = text.substr(z + 1);
  size_t end = rest.find('\0');
  params[std::move(name)] = end == std::string_view::npos && p.cut ? markCut(rest) : std::string(rest.substr(0, end));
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
    auto h = readHeader(r);
    if (!h) return base::fail(std::move(h.error()));
    switch (h->type) {
      case 'R': {
        if (h->length > kMaxAuthRequest) {
          return base::fail("protocol error: authentication request of " + std::to_string(h->length) + " bytes");
        }
        auto payload = readPayload(r, *h);
        if (!payload) return base::fail(std::move(payload.error()));
        if (auto a = authenticate(nc, ex, *payload); !a) return a;
        break;
      }
      case 'S': {
        auto p = readPayloadStart(r, *h, kMaxParameterStatus);
        if (!p) return base::fail(std::move(p.error()));
        storeParam(params, *p);
        break;
      }
      case 'K':
      case 'N':
        if (auto skipped = skipPayload(r, *h); !skipped) return skipped;
        break;
      case 'E': {
        auto p = readPayloadStart(r, *h, kMaxErrorResponse);
        if (!p) return base::fail(std::move(p.error()));
        return base::fail(serverError(parseError(p->bytes, p->cut)));
      }
      case 'Z':
        return skipPayload(r, *h);
      default:
        return base::fail("unexpected message " + base::quoteByte(static_cast<unsigned char>(h->type)) +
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

  const TlsPolicy policy = tlsPolicy(cfg.sslMode, cfg.usesUnixSocket(), !cfg.sslRootCert.empty());
  std::optional<ClientIdentity> identity;
  if (policy.negotiate && !cfg.sslCert.empty()) {
    auto loaded = loadClientIdentity(cfg.sslCert, cfg.sslKey);
    if (!loaded) return base::fail(std::move(loaded.error()));
    identity = std::move(*loaded);
  }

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

  if (policy.negotiate) {
    auto tls = startTls(st->nc, policy, cfg.host, cfg.sslRootCert, identity ? &*identity : nullptr);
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
// Only what the answer needs is read into memory: the row description, the
// rows within the limit and the start of the first error.
base::Expected<Result> Conn::State::exchange(size_t maxBytes) {
  auto broke = [this](base::Error e) {
    broken = e;
    return base::fail(std::move(e));
  };

  std::optional<Result> res;
  size_t used = 0;
  std::optional<base::Error> refused;  // why the result set is dropped
  std::optional<PgError> firstError;
  // A real server ends every statement (CommandComplete, EmptyQueryResponse
  // or ErrorResponse) before ReadyForQuery; one that does not has lost track
  // of which answer belongs to which query.
  bool statementEnded = false;
  auto refuse = [&](base::Error why) {
    if (!refused) refused = std::move(why);
    res.reset();
    used = 0;
  };
  for (;;) {
    auto h = readHeader(*r);
    if (!h) return broke(std::move(h.error()));
    base::Expected<void> skipped;
    switch (h->type) {
      case 'T': {
        statementEnded = false;
        if (refused || h->length > kMaxRowDescription || h->length > maxBytes - used) {
          skipped = skipPayload(*r, *h);
          if (h->length > kMaxRowDescription) {
            refuse(tooLarge("a row description of " + std::to_string(h->length) + " bytes"));
          } else {
            refuse(tooLarge());
          }
          break;
        }
        auto payload = readPayload(*r, *h);
        if (!payload) return broke(std::move(payload.error()));
        auto cols = parseRowDescription(*payload);
        if (!cols) return broke(std::move(cols.error()));
        res.emplace();
        res->index = makeIndex(*cols);
        res->cols = std::move(*cols);
        used = resultBytes(*res);
        if (used > maxBytes) refuse(tooLarge());
        break;
      }
      case 'D': {
        statementEnded = false;
        // Rows without a description have no meaning.
        if (!res || h->length > maxBytes - used) {
          skipped = skipPayload(*r, *h);
          if (res) refuse(tooLarge());
          break;
        }
        auto payload = readPayload(*r, *h);
        if (!payload) return broke(std::move(payload.error()));
        auto vals = parseDataRow(*payload);
        if (!vals) return broke(std::move(vals.error()));
        size_t cost = rowBytes(*res, *vals);
        if (cost > maxBytes - used) {
          refuse(tooLarge());
          break;
        }
        used += cost;
        appendRow(*res, std::move(*vals));
        break;
      }
      case 'E': {
        statementEnded = true;
        if (firstError) {
          skipped = skipPayload(*r, *h);
          break;
        }
        auto p = readPayloadStart(*r, *h, kMaxErrorResponse);
        if (!p) return broke(std::move(p.error()));
        firstError = parseError(p->bytes, p->cut);
        break;
      }
      case 'C':
      case 'I':
        statementEnded = true;
        skipped = skipPayload(*r, *h);
        break;
      case 'Z':
        if (auto s = skipPayload(*r, *h); !s) return broke(std::move(s.error()));
        if (!statementEnded) return broke(base::Error("protocol error: ReadyForQuery before the end of a statement"));
        if (firstError) return base::fail(serverError(std::move(*firstError)));
        if (refused) return base::fail(std::move(*refused));
        return res ? std::move(*res) : Result{};
      default:  // notices, parameter changes, notifications: of no use here
        skipped = skipPayload(*r, *h);
        break;
    }
    if (!skipped) return broke(std::move(skipped.error()));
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
  // With no room for any row, each is dropped as it arrives.
  auto r = query(sql, 0);
  if (!r && r.error().kind() != base::Error::Kind::TooLarge) return base::fail(std::move(r.error()));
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
