// SPDX-License-Identifier: Apache-2.0
#pragma once
// A scripted HTTP(S) peer on 127.0.0.1 (tests/peers/http_service.py): it
// records every request and answers what the test scripted for the path. It
// also serves as a forward proxy: a proxied request keeps its absolute target.
#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/tempdir.hpp"

namespace peers {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: "/p", "http://host/p" through a proxy, "host:443" for CONNECT
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The value of a header (any case of its name); empty if absent.
  std::string header(std::string_view name) const;
  bool has(std::string_view name) const;
};

class HttpService {
 public:
  // Plain HTTP, or TLS with a certificate and key file.
  HttpService(const std::string& certFile = "", const std::string& keyFile = "");
  ~HttpService();  // stops the peer
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // "http://127.0.0.1:PORT" or "https://…".
  std::string url() const;
  // From now on answer by path, e.g. {"/api/v1/snapshots": {"status": 201,
  // "body": "{}"}}; entries may also hold "reason" (null: none) and "headers".
  // Forgets the requests seen so far.
  void script(const nlohmann::json& answers);
  std::vector<HttpRequest> requests() const;

 private:
  testsupport::TempDir dir_;
  std::string scheme_;
  pid_t pid_ = -1;
  int lifeline_ = -1;
  int port_ = 0;
};

// A throwaway certificate authority (tests/peers/make_certs.sh): ca.pem,
// cadir (for SSL_CERT_DIR), server.pem and server.key for 127.0.0.1, and an
// unrelated other-ca.pem.
class TestCa {
 public:
  TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;
  std::string path(std::string_view name) const;

 private:
  testsupport::TempDir dir_;
};

}  // namespace peers
