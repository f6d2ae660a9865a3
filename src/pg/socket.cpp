#include "pg/socket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

namespace pg {

std::string errnoText(int err) {
  const char* d = strerrordesc_np(err);
  std::string s = d ? d : "errno " + std::to_string(err);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

Deadline deadlineAfter(std::chrono::nanoseconds d) {
  auto now = Clock::now();
  if (d >= Clock::time_point::max() - now) return Clock::time_point::max();
  // Any past instant will do; the clock's epoch lies before now.
  if (d < -now.time_since_epoch()) return Clock::time_point{};
  return now + d;
}

Socket::Socket(int fd, std::string desc) : fd_(fd), desc_(std::move(desc)) {}

Socket::~Socket() { close(); }

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

base::Error Socket::opError(const char* op, int err) const {
  return base::Error(std::string(op) + " " + desc_ + ": " + errnoText(err));
}

base::Status Socket::expired(const char* op) const {
  if (deadline_ && Clock::now() >= *deadline_) {
    return base::Error(std::string(op) + " " + desc_ + ": i/o timeout", base::Error::Kind::Timeout);
  }
  return {};
}

// Waits until the descriptor is ready for events or the deadline passes.
base::Status Socket::wait(short events, const char* op) const {
  for (;;) {
    if (auto e = expired(op)) return e;
    int ms = -1;
    if (deadline_) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
      ms = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    pollfd p{fd_, events, 0};
    int r = ::poll(&p, 1, ms);
    if (r > 0) return {};  // ready, or an error the next call reports
    if (r < 0 && errno != EINTR) return opError(op, errno);
  }
}

base::Expected<size_t> Socket::read(void* buf, size_t n) {
  if (fd_ < 0) return base::fail("read " + desc_ + ": use of closed network connection");
  if (auto e = expired("read")) return base::fail(*e);
  if (n == 0) return 0;
  for (;;) {
    ssize_t r = ::recv(fd_, buf, n, 0);
    if (r > 0) return static_cast<size_t>(r);
    if (r == 0) return base::fail(base::Error("EOF", base::Error::Kind::Eof));
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return base::fail(opError("read", errno));
    if (auto e = wait(POLLIN, "read")) return base::fail(*e);
  }
}

base::Status Socket::write(const void* buf, size_t n) {
  if (fd_ < 0) return base::Error("write " + desc_ + ": use of closed network connection");
  if (auto e = expired("write")) return e;
  auto p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t r = ::send(fd_, p, n, MSG_NOSIGNAL);
    if (r >= 0) {
      p += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return opError("write", errno);
    if (auto e = wait(POLLOUT, "write")) return e;
  }
  return {};
}

}  // namespace pg
