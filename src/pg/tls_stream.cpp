// SPDX-License-Identifier: Apache-2.0
#include "pg/tls_stream.hpp"

#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "pg/deadline_wait.hpp"

namespace pg {
namespace {

using SocketState = TlsStream::SocketState;

SocketState* stateOf(BIO* b) { return static_cast<SocketState*>(BIO_get_data(b)); }

// Socket I/O for the session: never blocks (the stream waits with poll until
// its deadline) and never raises SIGPIPE on a peer that has gone away.
int bioWrite(BIO* b, const char* buf, int n) {
  SocketState* s = stateOf(b);
  BIO_clear_retry_flags(b);
  ssize_t r;
  do r = ::send(s->fd, buf, static_cast<size_t>(n), MSG_DONTWAIT | MSG_NOSIGNAL);
  while (r < 0 && errno == EINTR);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    BIO_set_retry_write(b);
  } else if (r < 0) {
    s->err = errno;
    s->op = "write";
  }
  return static_cast<int>(r);
}

int bioRead(BIO* b, char* buf, int n) {
  SocketState* s = stateOf(b);
  BIO_clear_retry_flags(b);
  // After a short read the socket is empty: let the stream wait before the
  // next recv rather than spend one on EAGAIN.
  if (s->drained) {
    s->drained = false;
    BIO_set_retry_read(b);
    return -1;
  }
  ssize_t r;
  do r = ::recv(s->fd, buf, static_cast<size_t>(n), MSG_DONTWAIT);
  while (r < 0 && errno == EINTR);
  if (r > 0) {
    s->drained = r < n;
  } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    BIO_set_retry_read(b);
  } else if (r < 0) {
    s->err = errno;
    s->op = "read";
  } else if (r == 0) {
    s->eof = true;
  }
  return static_cast<int>(r);
}

long bioCtrl(BIO* b, int cmd, long, void*) {
  switch (cmd) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:
      return stateOf(b)->eof ? 1 : 0;
    default:
      return 0;
  }
}

int bioCreate(BIO* b) {
  BIO_set_init(b, 1);
  return 1;
}

const BIO_METHOD* socketMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "pg socket");
    BIO_meth_set_write(m, bioWrite);
    BIO_meth_set_read(m, bioRead);
    BIO_meth_set_ctrl(m, bioCtrl);
    BIO_meth_set_create(m, bioCreate);
    return m;
  }();
  return method;
}

}  // namespace

TlsStream::TlsStream(std::unique_ptr<Stream> sock, openssl::SslPtr ssl) : sock_(std::move(sock)), ssl_(std::move(ssl)) {
  io_.fd = sock_->fd();
  BIO* bio = BIO_new(socketMethod());
  if (bio) BIO_set_data(bio, &io_);
  SSL_set_bio(ssl_.get(), bio, bio);  // with a null BIO every operation fails
  // Read what has arrived, not one record's header and then its body: fewer
  // recv calls, and a short one shows the socket is empty.
  SSL_set_read_ahead(ssl_.get(), 1);
}

TlsStream::~TlsStream() { close(); }

base::Expected<void> TlsStream::handshake() {
  return drive([&] { return SSL_connect(ssl_.get()); });
}

base::Expected<size_t> TlsStream::read(void* buf, size_t n) {
  if (auto d = deadline(); d && Clock::now() >= *d) return base::fail(timeoutError("read " + describe()));
  if (n == 0) return 0;
  size_t got = 0;
  if (auto r = drive([&] { return SSL_read_ex(ssl_.get(), buf, n, &got); }); !r) return base::fail(std::move(r.error()));
  return got;
}

base::Expected<void> TlsStream::write(const void* buf, size_t n) {
  if (auto d = deadline(); d && Clock::now() >= *d) return base::fail(timeoutError("write " + describe()));
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    size_t done = 0;
    if (auto r = drive([&] { return SSL_write_ex(ssl_.get(), p, n, &done); }); !r) return r;
    p += done;
    n -= done;
  }
  return {};
}

base::Expected<IoStep> TlsStream::readNow(void* buf, size_t n) {
  return once([&](size_t& done) { return SSL_read_ex(ssl_.get(), buf, n, &done); });
}

base::Expected<IoStep> TlsStream::writeNow(const void* buf, size_t n) {
  return once([&](size_t& done) { return SSL_write_ex(ssl_.get(), buf, n, &done); });
}

base::Expected<IoStep> TlsStream::once(const std::function<int(size_t& done)>& call) {
  ERR_clear_error();
  io_.err = 0;
  size_t done = 0;
  int r = call(done);
  if (r > 0) return IoStep{done, 0};
  switch (int e = SSL_get_error(ssl_.get(), r)) {
    case SSL_ERROR_WANT_READ:
      return IoStep{0, POLLIN};
    case SSL_ERROR_WANT_WRITE:
      return IoStep{0, POLLOUT};
    default:
      return base::fail(failure(e));
  }
}

void TlsStream::close() {
  if (closed_) return;
  closed_ = true;
  if (usable_ && SSL_is_init_finished(ssl_.get())) {
    SSL_shutdown(ssl_.get());  // best effort: one attempt, without waiting
    ERR_clear_error();
  }
  sock_->close();
}

base::Expected<void> TlsStream::drive(const std::function<int()>& step) {
  for (;;) {
    ERR_clear_error();
    io_.err = 0;
    int r = step();
    if (r > 0) return {};
    int e = SSL_get_error(ssl_.get(), r);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return base::fail(failure(e));
    bool reading = e == SSL_ERROR_WANT_READ;
    const char* op = reading ? "read" : "write";
    if (int err = waitReady(io_.fd, reading ? POLLIN : POLLOUT, deadline()); err == ETIMEDOUT) {
      return base::fail(timeoutError(std::string(op) + " " + describe()));
    } else if (err != 0) {
      return base::fail("poll " + describe() + ": " + base::errnoText(err));
    }
  }
}

base::Error TlsStream::failure(int sslError) {
  // A failed send or recv is the cause, whatever class OpenSSL gives it (a
  // write after the peer's close_notify even reads as a clean end).
  if (io_.err != 0) {
    usable_ = false;
    ERR_clear_error();
    return base::Error(std::string(io_.op) + " " + describe() + ": " + base::errnoText(io_.err));
  }
  if (sslError != SSL_ERROR_ZERO_RETURN) usable_ = false;
  if (sslError == SSL_ERROR_ZERO_RETURN || (sslError == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
    ERR_clear_error();
    return base::Error("EOF", base::Error::Kind::Eof);
  }
  return base::Error(openssl::takeErrorText("TLS failure"));
}

}  // namespace pg
