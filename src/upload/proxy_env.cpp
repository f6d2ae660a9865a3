// SPDX-License-Identifier: Apache-2.0
#include "upload/proxy_env.hpp"

#include <arpa/inet.h>

#include <cstdlib>

#include "base/text.hpp"

namespace upload {
namespace {

std::string envAny(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return "";
}

bool isLoopback(std::string_view host) {
  std::string h = base::asciiLower(host);
  if (h == "localhost") return true;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

}  // namespace

ProxyChoice proxyFromEnv(std::string_view scheme, std::string_view host) {
  ProxyChoice c;
  c.noProxy = envAny("NO_PROXY", "no_proxy");
  if (isLoopback(host)) return c;
  c.proxy = scheme == "https" ? envAny("HTTPS_PROXY", "https_proxy") : envAny("HTTP_PROXY", "http_proxy");
  return c;
}

}  // namespace upload
