// SPDX-License-Identifier: Apache-2.0
#include "pg/socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/deleter.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "pg/deadline_wait.hpp"

namespace pg {

Socket::Socket(base::UniqueFd fd, std::string desc) : fd_(std::move(fd)), desc_(std::move(desc)) {}

base::Error Socket::opError(const char* op, int err) const {
  if (err == ETIMEDOUT) return timeoutError(std::string(op) + " " + desc_);
  return base::Error(std::string(op) + " " + desc_ + ": " + base::errnoText(err));
}

// Waits until the descriptor is ready for events or the deadline passes.
base::Expected<void> Socket::wait(short events, const char* op) const {
  if (int err = waitReady(fd_.get(), events, deadline_)) return base::fail(opError(op, err));
  return {};
}

base::Error Socket::closedError(const char* op) const {
  return base::Error(std::string(op) + " " + desc_ + ": use of closed network connection");
}

base::Expected<IoStep> Socket::readNow(void* buf, size_t n) {
  if (!fd_) return base::fail(closedError("read"));
  // A short read emptied the kernel's buffer, so a recv now would only say
  // EAGAIN: ask for the wait first, and read after it.
  if (drained_) {
    drained_ = false;
    return IoStep{0, POLLIN};
  }
  for (;;) {
    ssize_t r = ::recv(fd_.get(), buf, n, 0);
    if (r > 0) {
      drained_ = static_cast<size_t>(r) < n;
      return IoStep{static_cast<size_t>(r), 0};
    }
    if (r == 0) return base::fail(base::Error("EOF", base::Error::Kind::Eof));
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoStep{0, POLLIN};
    return base::fail(opError("read", errno));
  }
}

base::Expected<IoStep> Socket::writeNow(const void* buf, size_t n) {
  if (!fd_) return base::fail(closedError("write"));
  for (;;) {
    ssize_t r = ::send(fd_.get(), buf, n, MSG_NOSIGNAL);
    if (r > 0) return IoStep{static_cast<size_t>(r), 0};
    if (r == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return IoStep{0, POLLOUT};
    if (errno != EINTR) return base::fail(opError("write", errno));
  }
}

base::Expected<size_t> Socket::read(void* buf, size_t n) {
  if (!fd_) return base::fail(closedError("read"));
  if (deadline_ && Clock::now() >= *deadline_) return base::fail(opError("read", ETIMEDOUT));
  if (n == 0) return 0;
  for (;;) {
    auto step = readNow(buf, n);
    if (!step) return base::fail(std::move(step.error()));
    if (step->n > 0) return step->n;
    if (auto w = wait(step->waitFor, "read"); !w) return base::fail(w.error());
  }
}

base::Expected<void> Socket::write(const void* buf, size_t n) {
  if (!fd_) return base::fail(closedError("write"));
  if (deadline_ && Clock::now() >= *deadline_) return base::fail(opError("write", ETIMEDOUT));
  auto p = static_cast<const char*>(buf);
  while (n > 0) {
    auto step = writeNow(p, n);
    if (!step) return base::fail(std::move(step.error()));
    p += step->n;
    n -= step->n;
    if (step->n == 0) {
      if (auto w = wait(step->waitFor, "write"); !w) return w;
    }
  }
  return {};
}

namespace {

// "127.0.0.1:5432" or "[::1]:5432".
std::string addrText(const sockaddr* sa) {
  char host[INET6_ADDRSTRLEN] = "";
  if (sa->sa_family == AF_INET) {
    auto in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
  }
  auto in6 = reinterpret_cast<const sockaddr_in6*>(sa);
  inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
  return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
}

std::string localText(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "?";
  return addrText(reinterpret_cast<const sockaddr*>(&ss));
}

// Starts a non-blocking connect and waits for it until the deadline.
// Returns 0, an errno value, or ETIMEDOUT when the deadline passed.
int connectBy(int fd, const sockaddr* sa, socklen_t len, Clock::time_point deadline) {
  if (Clock::now() >= deadline) return ETIMEDOUT;
  if (::connect(fd, sa, len) == 0) return 0;
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  if (int err = waitReady(fd, POLLOUT, deadline)) return err;
  int err = 0;
  socklen_t elen = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0) return errno;
  return err;
}

base::Error dialError(const std::string& net, const std::string& addr, int err) {
  if (err == ETIMEDOUT) return timeoutError("dial " + net + " " + addr);
  return base::Error("dial " + net + " " + addr + ": connect: " + base::errnoText(err));
}

using AddrList = std::unique_ptr<addrinfo, base::Deleter<freeaddrinfo>>;

addrinfo streamHints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  return hints;
}

// One name lookup, shared by the dialler and the thread that runs it. The
// dialler stops waiting at its deadline while the lookup cannot be stopped, so
// the thread owns what it uses and frees the answer itself when nobody waits.
struct PendingLookup {
  std::mutex mu;
  std::condition_variable finished;
  bool done = false;       // rc, err and list are set
  bool abandoned = false;  // the dialler has given up
  int rc = 0;
  int err = 0;  // errno, for EAI_SYSTEM
  addrinfo* list = nullptr;
};

// Resolves host and port, giving up with a time-out error at the deadline.
base::Expected<AddrList> resolve(const std::string& host, const std::string& port, Clock::time_point deadline,
                                 LookupFunc lookup) {
  const std::string service = port.empty() ? "0" : port;
  // A literal address and port resolve without asking anyone, so they take no
  // thread and leave the whole deadline to the connect.
  addrinfo numeric = streamHints(AI_NUMERICHOST | AI_NUMERICSERV);
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &numeric, &list) == 0) {
    return AddrList(list);
  }

  const std::string lookupOp = "dial tcp: lookup " + host;
  const std::string prefix = lookupOp + ": ";
  auto timedOut = [&] { return base::fail(timeoutError(lookupOp)); };
  if (Clock::now() >= deadline) return timedOut();
  auto pending = std::make_shared<PendingLookup>();
  try {
    std::thread([pending, host, service, lookup] {
      addrinfo hints = streamHints(0);
      addrinfo* found = nullptr;
      int rc = lookup(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
      int err = errno;
      std::lock_guard lock(pending->mu);
      if (pending->abandoned) {
        if (rc == 0 && found) freeaddrinfo(found);
        return;
      }
      pending->rc = rc;
      pending->err = err;
      pending->list = found;
      pending->done = true;
      pending->finished.notify_one();
    }).detach();
  } catch (const std::system_error& e) {
    return base::fail(prefix + base::errnoText(e.code().value()));
  }

  std::unique_lock lock(pending->mu);
  if (!pending->finished.wait_until(lock, deadline, [&] { return pending->done; })) {
    pending->abandoned = true;
    return timedOut();
  }
  if (pending->rc == EAI_SERVICE) return base::fail("dial tcp: unknown port " + port);
  if (pending->rc != 0) {
    if (pending->rc == EAI_SYSTEM) return base::fail(prefix + base::errnoText(pending->err));
    std::string why = gai_strerror(pending->rc);
    return base::fail(prefix + base::asciiLower(why.substr(0, 1)) + why.substr(1));
  }
  AddrList found(pending->list);
  if (!found) return base::fail(prefix + "no such host");  // success with no address at all
  return found;
}

}  // namespace

std::string socketPath(std::string_view dir, std::string_view port) {
  return base::joinPath(dir, ".s.PGSQL." + std::string(port));
}

base::Expected<std::unique_ptr<Stream>> dialTcp(const std::string& host, const std::string& port,
                                                std::chrono::nanoseconds timeout, LookupFunc lookup) {
  auto deadline = *deadlineAfter(timeout);
  auto list = resolve(host, port, deadline, lookup);
  if (!list) return std::unexpected(list.error());
  std::optional<base::Error> first;
  for (auto ai = list->get(); ai; ai = ai->ai_next) {
    std::string addr = addrText(ai->ai_addr);
    base::UniqueFd fd(::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    int err = !fd ? errno : connectBy(fd.get(), ai->ai_addr, ai->ai_addrlen, deadline);
    if (err == 0) {
      int one = 1;
      setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::string desc = "tcp " + localText(fd.get()) + "->" + addr;
      return std::make_unique<Socket>(std::move(fd), std::move(desc));
    }
    if (!first) first = dialError("tcp", addr, err);
  }
  return base::fail(*first);  // the list is never empty
}

base::Expected<std::unique_ptr<Stream>> dialUnix(const std::string& path, std::chrono::nanoseconds timeout) {
  auto deadline = *deadlineAfter(timeout);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  if (path.size() >= sizeof sa.sun_path) return base::fail(dialError("unix", path, EINVAL));
  std::memcpy(sa.sun_path, path.data(), path.size());
  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return base::fail(dialError("unix", path, errno));
  int err = connectBy(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa, deadline);
  if (err != 0) return base::fail(dialError("unix", path, err));
  // An unnamed local end shows as "@".
  return std::make_unique<Socket>(std::move(fd), "unix @->" + path);
}

}  // namespace pg
