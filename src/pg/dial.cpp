#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "pg/socket.hpp"

namespace pg {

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
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) return ETIMEDOUT;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
    if (r < 0 && errno != EINTR) return errno;
    if (r > 0) break;
  }
  int err = 0;
  socklen_t elen = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) != 0) return errno;
  return err;
}

base::Error dialError(const std::string& net, const std::string& addr, int err) {
  if (err == ETIMEDOUT) return base::Error("dial " + net + " " + addr + ": i/o timeout", base::Error::Kind::Timeout);
  return base::Error("dial " + net + " " + addr + ": connect: " + errnoText(err));
}

// Lexical clean-up of an absolute path: repeated separators and "." vanish,
// ".." removes the element before it (never above the root).
std::string cleanAbsolute(std::string_view p) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    auto part = p.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (auto part : parts) (out += '/') += part;
  return out.empty() ? "/" : out;
}

}  // namespace

std::string socketPath(std::string_view dir, std::string_view port) {
  return cleanAbsolute(std::string(dir) + "/.s.PGSQL." + std::string(port));
}

base::Expected<std::unique_ptr<Stream>> dialTCP(const std::string& host, const std::string& port,
                                                std::chrono::nanoseconds timeout) {
  auto deadline = *deadlineAfter(timeout);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.empty() ? "0" : port.c_str(), &hints, &list);
  if (rc == EAI_SERVICE) return base::fail("dial tcp: unknown port " + port);
  if (rc != 0) {
    std::string why = rc == EAI_SYSTEM ? errnoText(errno) : gai_strerror(rc);
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return base::fail("dial tcp: lookup " + host + ": " + why);
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(list, freeaddrinfo);
  std::optional<base::Error> first;
  for (auto ai = list; ai; ai = ai->ai_next) {
    std::string addr = addrText(ai->ai_addr);
    int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int err = fd < 0 ? errno : connectBy(fd, ai->ai_addr, ai->ai_addrlen, deadline);
    if (err == 0) {
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return std::make_unique<Socket>(fd, "tcp " + localText(fd) + "->" + addr);
    }
    if (fd >= 0) ::close(fd);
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
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::fail(dialError("unix", path, errno));
  int err = connectBy(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa, deadline);
  if (err != 0) {
    ::close(fd);
    return base::fail(dialError("unix", path, err));
  }
  // An unnamed local end shows as "@".
  return std::make_unique<Socket>(fd, "unix @->" + path);
}

}  // namespace pg
