// SPDX-License-Identifier: Apache-2.0
#pragma once
// The PostgreSQL client: a connection made from its settings, the simple
// query protocol, and an orderly close.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/duration.hpp"
#include "base/error.hpp"
#include "pg/pg_error.hpp"
#include "pg/result.hpp"
#include "pg/ssl_mode.hpp"

namespace pg {

using base::Duration;

// The text of an error of kind TooLarge from query: the result set would
// pass the caller's limit.
inline constexpr std::string_view kResultTooLarge = "result set too large";

// The time limits of a connection whose settings leave them at zero.
inline constexpr Duration kDefaultConnectTimeout = std::chrono::seconds(10);
inline constexpr Duration kDefaultQueryTimeout = std::chrono::seconds(60);
// The longest connect timeout: what a setting asking for no limit gets, so
// that a server that never answers cannot hold a run for ever.
inline constexpr Duration kMaxConnectTimeout = std::chrono::hours(1);

struct ConnConfig {
  std::string host;  // host name or address; "/..." is a Unix-socket directory
  std::string port;
  std::string user;
  std::string password;
  std::string database;
  SslMode sslMode;
  std::string sslRootCert;
  // The client certificate (PEM, any intermediates after it) and its private
  // key, shown to a server that asks for one; no certificate, none shown.
  // The key's path must be set when the certificate's is.
  std::string sslCert;
  std::string sslKey;
  std::string appName;         // empty means the program's name
  Duration connectTimeout{0};  // zero means kDefaultConnectTimeout
  Duration queryTimeout{0};    // zero means kDefaultQueryTimeout

  // The host names a Unix-socket directory rather than a machine.
  bool usesUnixSocket() const { return host.starts_with('/'); }
};

class Conn {
 public:
  // Dials, negotiates TLS as the sslmode asks (never over a Unix-domain
  // socket) and runs the startup exchange with any password authentication.
  // The connect timeout bounds the dial, and again everything after it. A
  // connection that will ask for TLS reads the client certificate and key
  // before it dials, so that a key file others may read is refused before
  // anything is sent.
  static base::Expected<Conn> connect(const ConnConfig& cfg);

  Conn(Conn&& other) noexcept;
  Conn& operator=(Conn&& other) noexcept;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  // Closes the connection.
  ~Conn();

  // One simple query within the query timeout + 15 s: the last statement's
  // result set, or the first server error (a PgError detail). A result whose
  // memory (see resultBytes) would pass maxResultBytes fails with an error of
  // kind TooLarge, kResultTooLarge; so does one whose row description is
  // longer than a server sends (see limits.hpp), with that reason after a
  // colon. After a failure of the stream, the deadline or the protocol the
  // connection is broken: later queries fail at once, naming the first
  // failure. A server error or a TooLarge result leave it usable.
  base::Expected<Result> query(std::string_view sql, size_t maxResultBytes = SIZE_MAX);
  // Several queries in one round trip: they go out as consecutive Query
  // messages while their answers are read in order, each answer what query
  // would give for its text, within its own deadline (the query timeout +
  // 15 s from the end of the answer before it). Once the connection breaks,
  // the answers still to come fail at once, naming the first failure. Per
  // answer, in order, limit() is asked for its maxResultBytes just before it
  // is read, then take() gets it; neither may use this connection.
  void queryBatch(std::span<const std::string> sqls, const std::function<size_t()>& limit,
                  const std::function<void(base::Expected<Result>)>& take);
  // A query whose rows are of no interest: they are read and dropped.
  base::Expected<void> exec(std::string_view sql);
  // Sends Terminate, bounded and best effort, and closes the stream; reports
  // nothing. Safe to call twice; a moved-from or closed connection stays closed.
  void close() noexcept;

  // The parameters the server reported at start-up (server_version, …).
  const std::map<std::string, std::string>& params() const;
  // Whether the connection runs over TLS.
  bool usesTls() const;

 private:
  struct State;
  explicit Conn(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace pg
