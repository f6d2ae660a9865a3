// SPDX-License-Identifier: Apache-2.0
#pragma once
// Plain sockets: a non-blocking stream with deadlines, and dialling over TCP
// (with a name lookup bounded by the same deadline) or a Unix-domain socket.
#include <netdb.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/file.hpp"
#include "pg/stream.hpp"

namespace pg {

class Socket final : public Stream {
 public:
  // Takes a connected descriptor; desc names the connection in errors, e.g.
  // "tcp 127.0.0.1:40000->127.0.0.1:5432".
  Socket(base::UniqueFd fd, std::string desc);

  base::Expected<size_t> read(void* buf, size_t n) override;
  base::Expected<void> write(const void* buf, size_t n) override;
  base::Expected<IoStep> readNow(void* buf, size_t n) override;
  base::Expected<IoStep> writeNow(const void* buf, size_t n) override;
  void setDeadline(Deadline d) override { deadline_ = d; }
  Deadline deadline() const override { return deadline_; }
  int fd() const override { return fd_.get(); }
  std::string describe() const override { return desc_; }
  void close() override { fd_.reset(); }

 private:
  base::Expected<void> wait(short events, const char* op) const;
  base::Error opError(const char* op, int err) const;
  base::Error closedError(const char* op) const;

  base::UniqueFd fd_;
  std::string desc_;
  Deadline deadline_;
  bool drained_ = false;  // the last read returned less than it asked for
};

// Resolves a host name the way getaddrinfo does; the list it returns is freed
// with freeaddrinfo. Tests put a stand-in here.
using LookupFunc = int (*)(const char* host, const char* port, const addrinfo* hints, addrinfo** list);

// Resolves host (empty: this machine) and tries each address until one
// connects or the timeout has passed. The timeout covers the name lookup too;
// a literal address needs none.
base::Expected<std::unique_ptr<Stream>> dialTcp(const std::string& host, const std::string& port,
                                                std::chrono::nanoseconds timeout, LookupFunc lookup = ::getaddrinfo);
base::Expected<std::unique_ptr<Stream>> dialUnix(const std::string& path, std::chrono::nanoseconds timeout);

// dir joined with ".s.PGSQL." + port, lexically normalised.
std::string socketPath(std::string_view dir, std::string_view port);

}  // namespace pg
