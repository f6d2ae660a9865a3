// SPDX-License-Identifier: Apache-2.0
#pragma once
// Which proxy a request uses, from the conventional environment variables.
#include <string>
#include <string_view>

namespace upload {

struct ProxyChoice {
  std::string proxy;    // proxy URL; empty for a direct connection
  std::string noProxy;  // hosts that bypass it (NO_PROXY), matched by the HTTP client
};

// HTTPS_PROXY for https, HTTP_PROXY for http (the upper-case name before the
// lower-case one, empty values ignored) and NO_PROXY. Local hosts ("localhost",
// loopback addresses) always connect directly: a proxy cannot reach them.
ProxyChoice proxyFromEnv(std::string_view scheme, std::string_view host);

}  // namespace upload
