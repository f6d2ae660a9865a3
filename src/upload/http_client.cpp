// SPDX-License-Identifier: Apache-2.0
#include "upload/http_client.hpp"

#include <cstdlib>
#include <memory>

#include "base/deleter.hpp"
#include "base/text.hpp"
#include "base/url_redact.hpp"
#include "upload/curl_api.hpp"
#include "upload/http_status.hpp"
#include "upload/proxy_env.hpp"

namespace upload {
namespace {

// The loaded library; httpPost has made sure it loaded before anything here runs.
const CurlApi& curl() { return *curlApi(); }

void easyCleanup(CURL* h) { curl().easyCleanup(h); }
void urlCleanup(CURLU* u) { curl().urlCleanup(u); }
void slistFreeAll(curl_slist* l) { curl().slistFreeAll(l); }

using EasyPtr = std::unique_ptr<CURL, base::Deleter<easyCleanup>>;
using UrlPtr = std::unique_ptr<CURLU, base::Deleter<urlCleanup>>;
using ListPtr = std::unique_ptr<curl_slist, base::Deleter<slistFreeAll>>;

// What the callbacks learn about the answers as they arrive.
struct Exchange {
  std::size_t maxBody = 0;
  std::string statusLine;  // of the latest answer
  bool hasLocation = false;
  bool finalHeader = false;  // the header of an answer that is not followed is complete
  std::string body;
};

bool append(ListPtr& list, const char* line) {
  curl_slist* head = curl().slistAppend(list.get(), line);
  if (head == nullptr) return false;
  (void)list.release();
  list.reset(head);
  return true;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // A new answer (after an interim one or a redirect) starts afresh.
    x->statusLine = line;
    x->hasLocation = false;
    x->finalHeader = false;
    x->body.clear();
  } else if (line == "\r\n" || line == "\n") {
    long code = std::strtol(statusText(x->statusLine).c_str(), nullptr, 10);
    bool followed = code >= 300 && code < 400 && x->hasLocation;
    x->finalHeader = code >= 200 && !followed;
  } else if (base::startsWithFoldAscii(line, "location:")) {
    std::string_view v = line.substr(9);
    x->hasLocation = v.find_first_not_of(" \t\r\n") != std::string_view::npos;
  }
  return size * n;
}

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::size_t len = size * n;
  std::size_t room = x->maxBody - x->body.size();
  // Taking less than offered stops the transfer: the rest is never read.
  std::size_t take = len < room ? len : room;
  x->body.append(data, take);
  return take;
}

// "POST" → "Post", as request errors name the method.
std::string opName(const char* method) {
  std::string op = method != nullptr ? method : "POST";
  return op.substr(0, 1) + base::asciiLower(op.substr(1));
}

base::Error requestError(CURL* h, const std::string& url, std::string reason) {
  const char* method = nullptr;
  const char* effective = nullptr;
  curl().easyGetinfo(h, CURLINFO_EFFECTIVE_METHOD, &method);
  curl().easyGetinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  std::string where = effective != nullptr ? effective : url;
  return base::Error(opName(method) + " \"" + base::redactUrl(where) + "\": " + reason);
}

// The client's own message, which may quote the proxy as it was given (even
// without a scheme) or another URL, with every password hidden.
std::string withoutPasswords(std::string reason, const std::string& proxy) {
  if (std::string hidden = base::redactUrl(proxy); hidden != proxy) {
    for (auto p = reason.find(proxy); p != std::string::npos; p = reason.find(proxy, p + hidden.size())) {
      reason.replace(p, proxy.size(), hidden);
    }
  }
  return base::redactUrlsIn(reason);
}

std::string urlPart(CURLU* u, CURLUPart part) {
  char* v = nullptr;
  if (curl().urlGet(u, part, &v, 0) != CURLUE_OK) return "";
  std::string s(v);
  curl().free(v);
  return s;
}

struct Target {
  std::string scheme;
  std::string host;
};

// The scheme and host of a URL the upload may go to.
base::Expected<Target> destination(const std::string& url) {
  UrlPtr u(curl().url());
  if (CURLUcode uc = curl().urlSet(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME); uc != CURLUE_OK) {
    return base::fail("parse \"" + base::redactUrl(url) + "\": " + curl().urlStrerror(uc));
  }
  Target t{urlPart(u.get(), CURLUPART_SCHEME), urlPart(u.get(), CURLUPART_HOST)};
  if (t.scheme != "http" && t.scheme != "https") {
    return base::fail("Post \"" + base::redactUrl(url) + "\": unsupported protocol scheme \"" + t.scheme + "\"");
  }
  // The URL parser reads "https:/x" and "https:///x" as host "x"; a URL
  // without a host is no destination.
  std::string_view rest = std::string_view(url).substr(t.scheme.size() + 1);
  std::string_view authority = rest.starts_with("//") ? rest.substr(2, rest.find_first_of("/?#", 2) - 2) : "";
  if (authority.substr(authority.rfind('@') + 1).empty()) {
    return base::fail("Post \"" + base::redactUrl(url) + "\": no host in the URL");
  }
  return t;
}

void setTrust(CURL* h) {
  // The conventional overrides of the system's trust store.
  if (const char* f = std::getenv("SSL_CERT_FILE"); f != nullptr && *f != '\0') curl().easySetopt(h, CURLOPT_CAINFO, f);
  if (const char* d = std::getenv("SSL_CERT_DIR"); d != nullptr && *d != '\0') curl().easySetopt(h, CURLOPT_CAPATH, d);
}

}  // namespace

base::Expected<HttpAnswer> httpPost(const std::string& url, const std::vector<std::string>& headers,
                                    std::string_view body, std::chrono::milliseconds timeout,
                                    std::size_t maxBody) {
  if (!curlApi()) return base::fail(curlApi().error());
  static const bool ready = curl().globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!ready) return base::fail("Post \"" + base::redactUrl(url) + "\": cannot start the HTTP client");

  auto dest = destination(url);
  if (!dest) return base::fail(dest.error());
  const std::string& scheme = dest->scheme;
  ProxyChoice proxy = proxyFromEnv(scheme, dest->host);

  EasyPtr h(curl().easyInit());
  ListPtr list;
  bool listed = true;
  for (const std::string& line : headers) listed = listed && append(list, line.c_str());
  // No "Expect: 100-continue": the body goes out at once.
  listed = listed && append(list, "Expect:");
  if (!h || !listed) return base::fail("Post \"" + base::redactUrl(url) + "\": cannot start the HTTP client");

  Exchange x;
  x.maxBody = maxBody;
  char err[CURL_ERROR_SIZE] = "";
  CURL* c = h.get();
  curl().easySetopt(c, CURLOPT_ERRORBUFFER, err);
  curl().easySetopt(c, CURLOPT_URL, url.c_str());
  curl().easySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easySetopt(c, CURLOPT_POST, 1L);
  curl().easySetopt(c, CURLOPT_POSTFIELDS, body.data());
  curl().easySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl().easySetopt(c, CURLOPT_HTTPHEADER, list.get());
  curl().easySetopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl().easySetopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl().easySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl().easySetopt(c, CURLOPT_MAXREDIRS, 10L);
  // No bit set: 301, 302 and 303 turn the POST into a GET; 307 and 308 always keep it.
  curl().easySetopt(c, CURLOPT_POSTREDIR, 0L);
  // Once on https, a redirect may not fall back to plain http.
  curl().easySetopt(c, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
  // An empty proxy means a direct connection, whatever curl would read itself.
  curl().easySetopt(c, CURLOPT_PROXY, proxy.proxy.c_str());
  curl().easySetopt(c, CURLOPT_NOPROXY, proxy.noProxy.c_str());
  curl().easySetopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  setTrust(c);
  curl().easySetopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl().easySetopt(c, CURLOPT_HEADERDATA, &x);
  curl().easySetopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl().easySetopt(c, CURLOPT_WRITEDATA, &x);

  CURLcode rc = curl().easyPerform(c);
  // Once the final answer's header is in, a failure can only cut the body short.
  if (rc != CURLE_OK && !x.finalHeader) {
    std::string reason = *err != '\0' ? err : curl().easyStrerror(rc);
    long redirects = 0;
    curl().easyGetinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0) {
      reason = scheme == "https" ? "redirect refused: only https may follow https"
                                 : "redirect refused: only http and https are followed";
    }
    return base::fail(requestError(c, url, withoutPasswords(reason, proxy.proxy)));
  }
  HttpAnswer a;
  curl().easyGetinfo(c, CURLINFO_RESPONSE_CODE, &a.code);
  a.status = statusText(x.statusLine);
  a.body = std::move(x.body);
  return a;
}

}  // namespace upload
