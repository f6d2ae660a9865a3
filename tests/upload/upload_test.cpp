// SPDX-License-Identifier: Apache-2.0
#include "upload/upload.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "peers/http_service.hpp"
#include "support/child.hpp"
#include "support/env_guard.hpp"
#include "support/gunzip.hpp"

namespace {

using nlohmann::json;
using peers::HttpService;

const std::string kPath = "/api/v1/snapshots";
const std::string kAnswer =
    R"({"id":"s-1","summary_url":"https://r.example/s/1","score":87,"grade":"B",)"
    R"("counts":{"critical":1,"warning":4,"info":12}})";

json created(const std::string& body = kAnswer) { return {{"status", 201}, {"body", body}}; }

// The variables that steer the client, set for one test and restored after it.
class Env {
 public:
  static constexpr const char* kNames[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY",   "https_proxy",
                                           "NO_PROXY",   "no_proxy",   "SSL_CERT_FILE", "SSL_CERT_DIR"};
  void set(const std::vector<std::pair<const char*, std::string>>& vars) {
    guard_.clear();
    for (const auto& [n, v] : vars) setenv(n, v.c_str(), 1);
  }

 private:
  testsupport::EnvGuard guard_{kNames};
};

// One plain and one TLS service for the whole suite. Raw pointers: a child
// process that exits must not stop them.
class Upload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca = new peers::TestCa;
    plain = new HttpService;
    tls = new HttpService(ca->path("server.pem"), ca->path("server.key"));
  }
  static void TearDownTestSuite() {
    delete tls;
    delete plain;
    delete ca;
  }
  void SetUp() override {
    plain->script({});
    tls->script({});
  }

  static inline peers::TestCa* ca = nullptr;
  static inline HttpService* plain = nullptr;
  static inline HttpService* tls = nullptr;
  Env env;
};

TEST_F(Upload, RequestCarriesTheHeadersAndTheGzipBody) {
  const std::string big = "{\"rows\": [" + std::string(3 << 20, ' ') + "]}";
  const struct {
    std::string suffix;
    std::string target;
    std::string bytes;
  } cases[] = {
      {"", kPath, "{\n \"host\": \"db1\",\n \"note\": \"caf\xc3\xa9\"\n}"},
      {"/", kPath, "{}"},
      {"///", kPath, "{}"},
      {"/base//", "/base" + kPath, "{}"},
      // Large enough that a client would otherwise wait for "100 Continue".
      {"", kPath, big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix + " " + std::to_string(c.bytes.size()));
    plain->script({{c.target, created()}});
    auto r = upload::uploadSnapshot(plain->url() + c.suffix, c.bytes);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    auto reqs = plain->requests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto& q = reqs[0];
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.target, c.target);
    EXPECT_EQ(q.header("Content-Type"), "application/json");
    EXPECT_EQ(q.header("Content-Encoding"), "gzip");
    EXPECT_EQ(q.header("User-Agent"), "brivane-ostrel/1.0.0");
    EXPECT_EQ(q.header("Content-Length"), std::to_string(q.body.size()));
    EXPECT_FALSE(q.has("Transfer-Encoding"));
    EXPECT_FALSE(q.has("Expect"));
    EXPECT_EQ(testsupport::gunzip(q.body), c.bytes);
  }
}

TEST_F(Upload, Answers) {
  const std::string pad = R"({"score":5,"pad":")";
  auto padded = [&](std::size_t total) { return pad + std::string(total - pad.size() - 2, 'a') + "\"}"; };
  const struct {
    const char* name;
    json answer;
    std::string wantError;  // empty: success
  } cases[] = {
      {"created", created(), ""},
      {"created without counts", created(R"({"score":70,"grade":"C","summary_url":"u"})"), ""},
      {"created with an error", created(R"({"score":70,"error":"partly read"})"), ""},
      {"ok is no success", {{"status", 200}, {"body", kAnswer}}, "server returned 200 OK"},
      {"refusal", {{"status", 400}, {"body", R"({"error":"snapshot too old"})"}},
       "400 Bad Request: snapshot too old"},
      {"refusal with its own reason phrase",
       {{"status", 422}, {"reason", "Unreadable"}, {"body", R"({"error":"no"})"}}, "422 Unreadable: no"},
      {"refusal without a reason phrase",
       {{"status", 400}, {"reason", nullptr}, {"body", R"({"error":"no"})"}}, "400 Bad Request: no"},
      {"empty error", {{"status", 409}, {"body", R"({"error":""})"}}, "server returned 409 Conflict"},
      {"html", {{"status", 500}, {"body", "<html><body>oops</body></html>"}},
       "server returned 500 Internal Server Error"},
      {"fractional score", created(R"({"score":87.5})"), "server returned 201 Created"},
      {"empty body", created(""), "server returned 201 Created"},
      {"body of exactly 1 MiB", created(padded(1 << 20)), ""},
      {"body over 1 MiB", created(padded((1 << 20) + 1)), "server returned 201 Created"},
      {"body far over 1 MiB", created(padded(8 << 20)), "server returned 201 Created"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plain->script({{kPath, c.answer}});
    auto r = upload::uploadSnapshot(plain->url(), "{}");
    if (c.wantError.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().text();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), c.wantError);
    }
  }
}

TEST_F(Upload, RedirectsKeepThePostOnlyFor307And308) {
  for (int code : {307, 308, 301, 302, 303}) {
    SCOPED_TRACE(code);
    bool keep = code >= 307;
    plain->script({{kPath, {{"status", code}, {"headers", {{"Location", "/final"}}}}}, {"/final", created()}});
    auto r = upload::uploadSnapshot(plain->url(), "{\"a\":1}");
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->score, 87);
    auto reqs = plain->requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].target, "/final");
    EXPECT_EQ(reqs[1].method, keep ? "POST" : "GET");
    EXPECT_EQ(reqs[1].body, keep ? reqs[0].body : "");
  }
}

TEST_F(Upload, RedirectLimitsAndRefusals) {
  // Ten redirects are followed; the eleventh answer ends the upload.
  plain->script({{kPath, {{"status", 307}, {"headers", {{"Location", kPath}}}}}});
  auto r = upload::uploadSnapshot(plain->url(), "{}");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().text().starts_with("Post \"" + plain->url() + kPath + "\": ")) << r.error().text();
  EXPECT_EQ(plain->requests().size(), 11u);

  // From https the upload never falls back to plain http.
  env.set({{"SSL_CERT_FILE", ca->path("ca.pem")}});
  for (auto [code, op] : {std::pair{307, "Post"}, {302, "Get"}}) {
    SCOPED_TRACE(code);
    tls->script({{kPath, {{"status", code}, {"headers", {{"Location", plain->url() + kPath}}}}}});
    plain->script({{kPath, created()}});
    r = upload::uploadSnapshot(tls->url(), "{}");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), std::string(op) + " \"" + plain->url() + kPath +
                                    "\": redirect refused: only https may follow https");
    EXPECT_EQ(tls->requests().size(), 1u);
    EXPECT_TRUE(plain->requests().empty());
  }
}

TEST_F(Upload, TrustsTheSystemStoreOrItsOverrides) {
  tls->script({{kPath, created()}});
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> env;
    std::string host;
    bool ok;
  } cases[] = {
      {"SSL_CERT_FILE", {{"SSL_CERT_FILE", ca->path("ca.pem")}}, "127.0.0.1", true},
      {"SSL_CERT_DIR", {{"SSL_CERT_DIR", ca->path("cadir")}}, "127.0.0.1", true},
      {"system store", {}, "127.0.0.1", false},
      {"other authority", {{"SSL_CERT_FILE", ca->path("other-ca.pem")}}, "127.0.0.1", false},
      {"name not in the certificate", {{"SSL_CERT_FILE", ca->path("ca.pem")}}, "localhost", false},
  };
  std::string port = tls->url().substr(tls->url().rfind(':'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.set(c.env);
    std::string url = "https://" + c.host + port;
    auto r = upload::uploadSnapshot(url, "{}");
    if (c.ok) {
      EXPECT_TRUE(r.has_value()) << r.error().text();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_TRUE(r.error().text().starts_with("Post \"" + url + kPath + "\": ")) << r.error().text();
    }
  }
}

TEST_F(Upload, ProxyFromTheEnvironment) {
  const std::string proxy = plain->url();
  const struct {
    const char* name;
    std::vector<std::pair<const char*, std::string>> env;
    std::string server;
    std::string seen;  // the target the peer saw; empty: no request reached it
  } cases[] = {
      {"HTTP_PROXY", {{"HTTP_PROXY", proxy}}, "http://upload.invalid", "http://upload.invalid" + kPath},
      {"http_proxy", {{"http_proxy", proxy}}, "http://upload.invalid", "http://upload.invalid" + kPath},
      {"NO_PROXY host", {{"HTTP_PROXY", proxy}, {"NO_PROXY", "upload.invalid"}}, "http://upload.invalid", ""},
      {"no_proxy domain", {{"HTTP_PROXY", proxy}, {"no_proxy", ".invalid"}}, "http://upload.invalid", ""},
      {"NO_PROXY *", {{"HTTP_PROXY", proxy}, {"NO_PROXY", "*"}}, "http://upload.invalid", ""},
      {"HTTPS_PROXY tunnels", {{"HTTPS_PROXY", proxy}}, "https://upload.invalid", "upload.invalid:443"},
      {"HTTP_PROXY is not for https", {{"HTTP_PROXY", proxy}}, "https://upload.invalid", ""},
      {"loopback goes direct", {{"HTTP_PROXY", "http://127.0.0.1:1"}}, plain->url(), kPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.set(c.env);
    plain->script({{kPath, created()}});
    auto r = upload::uploadSnapshot(c.server, "{}");
    auto reqs = plain->requests();
    if (c.seen.empty()) {
      EXPECT_TRUE(reqs.empty());
    } else {
      ASSERT_EQ(reqs.size(), 1u);
      EXPECT_EQ(reqs[0].target, c.seen);
    }
    // Only a plain http request through the proxy (or none) reaches an answer.
    bool answered = c.seen.starts_with("http") || c.seen == kPath;
    EXPECT_EQ(r.has_value(), answered) << (r ? "" : r.error().text());
  }
}

TEST_F(Upload, ErrorsNameTheRequestButNoPassword) {
  const struct {
    const char* server;
    const char* want;  // the start of the message
    std::vector<std::pair<const char*, std::string>> env = {};
    const char* shows = "";  // what the HTTP client's reason must still say
  } cases[] = {
      {"http://ops:s3cret@127.0.0.1:1", "Post \"http://ops:xxxxx@127.0.0.1:1/api/v1/snapshots\": "},
      {"http://ops:s3cret@[::1", "parse \"http://ops:xxxxx@[::1/api/v1/snapshots\": "},
      {"ftp://ops:s3cret@127.0.0.1/", "Post \"ftp://ops:xxxxx@127.0.0.1/api/v1/snapshots\": unsupported protocol scheme \"ftp\""},
      {"", "parse \"/api/v1/snapshots\": "},
      {"https://ops:s3cret@/", "parse \"https://ops:xxxxx@/api/v1/snapshots\": "},
      {"https://", "Post \"https:/api/v1/snapshots\": no host in the URL"},
      {"http:///x", "Post \"http:///x/api/v1/snapshots\": no host in the URL"},
      // The HTTP client quotes a proxy it cannot use as it was given.
      {"https://upload.invalid", "Post \"https://upload.invalid/api/v1/snapshots\": ",
       {{"HTTPS_PROXY", "socks9://alice:s3cret@proxy.example:1080"}},
       "Unsupported proxy scheme for 'socks9://alice:xxxxx@proxy.example:1080'"},
      {"http://upload.invalid", "Post \"http://upload.invalid/api/v1/snapshots\": ",
       {{"http_proxy", "http://alice:s3cret@proxy.example:99999"}},
       "Unsupported proxy syntax in 'http://alice:xxxxx@proxy.example:99999'"},
      {"https://upload.invalid", "Post \"https://upload.invalid/api/v1/snapshots\": ",
       {{"HTTPS_PROXY", "alice:s3cret@proxy.example:99999"}},
       "Unsupported proxy syntax in 'alice:xxxxx@proxy.example:99999'"},
  };
  for (const auto& c : cases) {
    env.set(c.env);
    auto r = upload::uploadSnapshot(c.server, "{}");
    ASSERT_FALSE(r.has_value()) << c.server;
    EXPECT_TRUE(r.error().text().starts_with(c.want)) << r.error().text();
    EXPECT_NE(r.error().text().find(c.shows), std::string::npos) << r.error().text();
    EXPECT_EQ(r.error().text().find("s3cret"), std::string::npos) << r.error().text();
  }
}

TEST(Confirm, YesOnlyForYOrYesOnTheFirstLine) {
  const struct {
    const char* input;
    bool yes;
    const char* unread;
  } cases[] = {
      {"Y\n", true, ""},
      {" yes \n", true, ""},
      {"YES\n", true, ""},
      {"\tyes\r\n", true, ""},
      {"y", true, ""},  // the input ends without a line feed
      {"ye\n", false, ""},
      {"no\n", false, ""},
      {"yes please\n", false, ""},
      {"\n", false, ""},
      {"", false, ""},  // closed input
      {"n\ny\n", false, "y\n"},
      {"y\nrest\n", true, "rest\n"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    std::ostringstream out;
    EXPECT_EQ(upload::confirm("Upload? [y/N] ", in, out), c.yes) << '"' << c.input << '"';
    EXPECT_EQ(out.str(), "Upload? [y/N] ");
    std::string rest(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(rest, c.unread) << '"' << c.input << '"';
  }
}

TEST_F(Upload, StepAsksUploadsAndPrints) {
  const std::string server = "http://ops:s3cret@127.0.0.1:" + plain->url().substr(plain->url().rfind(':') + 1) + "/";
  const std::string prompt = "\nUpload this file to http://ops:xxxxx@" + plain->url().substr(7) + "/? [y/N] ";
  const std::string score =
      "\nBrivane Ostrel score: 87/100 (B) \u2013 1 critical, 4 warnings, 12 suggestions\n"
      "Your summary: https://r.example/s/1\n"
      "The full report with recommendations will be sent to ops@example.com.\n";
  const struct {
    const char* name;
    bool yes;
    std::string input;
    json answer;
    std::string out;
    std::string error;  // empty: the step succeeds
    std::string unread;
    std::size_t requests;
  } cases[] = {
      {"accepted", false, "y\n", created(), prompt + score, "", "", 1},
      {"declined", false, "no\n", created(), prompt + "Not uploaded.\n", "", "", 0},
      {"closed input", false, "", created(), prompt + "Not uploaded.\n", "", "", 0},
      {"-yes reads nothing", true, "no\n", created(), score, "", "no\n", 1},
      {"no counts", true, "", created(R"({"score":64,"grade":"D","summary_url":"u"})"),
       "\nBrivane Ostrel score: 64/100 (D) \u2013 0 critical, 0 warnings, 0 suggestions\nYour summary: u\n"
       "The full report with recommendations will be sent to ops@example.com.\n",
       "", "", 1},
      {"refused", false, "yes\n", {{"status", 400}, {"body", R"({"error":"snapshot too old"})"}}, prompt,
       "upload failed: 400 Bad Request: snapshot too old", "", 1},
      {"service texts with control characters", true, "",
       created(R"({"score":87,"grade":"B\u001b[8m","summary_url":"https://r.example/s/1\u0007"})"),
       "\nBrivane Ostrel score: 87/100 (B\\x1b[8m) \u2013 0 critical, 0 warnings, 0 suggestions\n"
       "Your summary: https://r.example/s/1\\a\n"
       "The full report with recommendations will be sent to ops@example.com.\n",
       "", "", 1},
      // The error keeps the service's text; the fatal message escapes it on the terminal.
      {"refusal with control characters", true, "", {{"status", 400}, {"body", R"({"error":"old\u001b]0;x\u0007"})"}},
       "", "upload failed: 400 Bad Request: old\x1b]0;x\a", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plain->script({{kPath, c.answer}});
    std::istringstream in(c.input);
    std::ostringstream out;
    auto step = upload::uploadStep(server, "{}", c.yes, "ops@example.com", in, out);
    EXPECT_EQ(step ? "" : step.error().text(), c.error);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.unread);
    EXPECT_EQ(plain->requests().size(), c.requests);
  }
}

}  // namespace
