// SPDX-License-Identifier: Apache-2.0
#pragma once
// A TLS session over a connected socket stream, itself a Stream with the
// socket's deadline.
#include <openssl/ssl.h>

#include <functional>
#include <memory>

#include "pg/openssl.hpp"
#include "pg/stream.hpp"

namespace pg {

class TlsStream final : public Stream {
 public:
  // Runs ssl, a client session not yet attached to anything, over sock.
  TlsStream(std::unique_ptr<Stream> sock, openssl::SslPtr ssl);
  ~TlsStream() override;

  // The client handshake, within the deadline.
  base::Expected<void> handshake();
  SSL* ssl() const { return ssl_.get(); }

  base::Expected<size_t> read(void* buf, size_t n) override;
  base::Expected<void> write(const void* buf, size_t n) override;
  base::Expected<IoStep> readNow(void* buf, size_t n) override;
  base::Expected<IoStep> writeNow(const void* buf, size_t n) override;
  void setDeadline(Deadline d) override { sock_->setDeadline(d); }
  Deadline deadline() const override { return sock_->deadline(); }
  int fd() const override { return sock_->fd(); }
  std::string describe() const override { return sock_->describe(); }
  // Sends close_notify if that can be done at once, then closes the socket.
  void close() override;

  // What the socket I/O under the session last saw; read by the I/O callbacks.
  struct SocketState {
    int fd = -1;
    bool eof = false;
    bool drained = false;    // the last recv returned less than it asked for
    int err = 0;             // errno of the last failed send or recv
    const char* op = "read";  // which of them failed
  };

 private:
  // Repeats an SSL call, waiting on the socket whenever it asks to, until it
  // succeeds, fails or the deadline passes.
  base::Expected<void> drive(const std::function<int()>& step);
  // One SSL call without waiting: what it moved, or what it waits for.
  base::Expected<IoStep> once(const std::function<int(size_t& done)>& call);
  base::Error failure(int sslError);

  std::unique_ptr<Stream> sock_;
  SocketState io_;
  openssl::SslPtr ssl_;
  bool usable_ = true;  // no fatal error yet, so close_notify may be sent
  bool closed_ = false;
};

}  // namespace pg
