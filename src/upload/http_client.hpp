// SPDX-License-Identifier: Apache-2.0
#pragma once
// One HTTP POST with the client behaviour the upload relies on.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace upload {

struct HttpAnswer {
  long code = 0;
  std::string status;  // code and reason phrase, e.g. "201 Created"
  std::string body;    // what was read of the body, at most the cap
};

// POSTs body to url with the given header lines ("Name: value").
// - redirects: at most 10; 307 and 308 repeat the POST with its body, 301, 302
//   and 303 continue with a GET without body; from https never to http;
// - proxy from HTTPS_PROXY / HTTP_PROXY / NO_PROXY (see proxyFromEnv);
// - trusted authorities from SSL_CERT_FILE / SSL_CERT_DIR, else the system's;
// - timeout covers connecting, redirects and reading the body;
// - at most maxBody bytes of the answer's body are read; a read error after
//   the answer's header keeps what was read.
// When no answer arrives the error reads `Post "URL": reason`; no password
// shows, neither the URL's nor the proxy's nor one of a URL in the reason.
base::Expected<HttpAnswer> httpPost(const std::string& url, const std::vector<std::string>& headers,
                                    std::string_view body, std::chrono::milliseconds timeout,
                                    std::size_t maxBody);

}  // namespace upload
