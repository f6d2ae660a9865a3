#pragma once
// The PostgreSQL client: connect, simple query, close.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pg/result.hpp"
#include "pg/stream.hpp"

namespace pg {

using Duration = std::chrono::nanoseconds;

struct ConnConfig {
  std::string Host;         // host name or address; "/..." is a Unix-socket directory
  std::string Port;
  std::string User;
  std::string Password;
  std::string Database;
  std::string SSLMode;      // empty means "prefer"
  std::string SSLRootCert;
  std::string AppName;      // empty means "brivane-ostrel"
  Duration ConnectTimeout{0};  // zero means 10 s
  Duration QueryTimeout{0};    // zero means 60 s
};

class BufferedReader;

class Conn {
 public:
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  std::map<std::string, std::string> Params;  // reported at start-up
  bool TLS = false;

  // Internal state, used by the protocol code of this library.
  struct Impl;
  std::unique_ptr<Impl> impl;

  Conn();
};

base::Expected<std::unique_ptr<Conn>> Connect(const ConnConfig& cfg);
// A result set whose memory (see resultBytes) would exceed maxResultBytes
// fails with an error of kind TooLarge; the connection stays usable.
base::Expected<Result> Query(Conn& c, std::string_view sql, size_t maxResultBytes = SIZE_MAX);
base::Status Exec(Conn& c, std::string_view sql);
// Sends Terminate and closes the stream; reports nothing. Safe to call twice.
void Close(Conn& c);

}  // namespace pg
