// SPDX-License-Identifier: Apache-2.0
#include "upload/proxy_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Sets the proxy variables for one test and clears them afterwards.
class ProxyEnv : public ::testing::Test {
 protected:
  static constexpr const char* kNames[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"};
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    for (const char* n : kNames) unsetenv(n);
  }
};

TEST_F(ProxyEnv, ChoosesByScheme) {
  const struct {
    std::vector<std::pair<const char*, const char*>> env;
    const char* scheme;
    const char* want;
  } cases[] = {
      {{{"HTTP_PROXY", "http://up:3128"}, {"http_proxy", "http://low:3128"}}, "http", "http://up:3128"},
      {{{"HTTP_PROXY", ""}, {"http_proxy", "http://low:3128"}}, "http", "http://low:3128"},
      {{{"HTTPS_PROXY", "http://s:3128"}, {"HTTP_PROXY", "http://p:3128"}}, "https", "http://s:3128"},
      {{{"https_proxy", "http://s:3128"}}, "https", "http://s:3128"},
      // No fallback from one scheme's variable to the other's.
      {{{"HTTP_PROXY", "http://p:3128"}}, "https", ""},
      {{{"HTTPS_PROXY", "http://s:3128"}}, "http", ""},
  };
  for (const auto& c : cases) {
    clear();
    for (const auto& [k, v] : c.env) setenv(k, v, 1);
    EXPECT_EQ(upload::proxyFromEnv(c.scheme, "upload.example").proxy, c.want) << c.scheme << " " << c.env.front().first;
  }
}

TEST_F(ProxyEnv, LocalHostsAlwaysDirect) {
  setenv("HTTP_PROXY", "http://p:3128", 1);
  setenv("no_proxy", ".example", 1);
  const struct {
    const char* host;
    bool direct;
  } cases[] = {
      {"localhost", true}, {"LocalHost", true},    {"127.0.0.1", true},         {"127.200.0.9", true},
      {"[::1]", true},     {"::ffff:127.0.0.1", true}, {"128.0.0.1", false},   {"localhost.example", false},
      {"[::2]", false},    {"10.1.2.3", false},
  };
  for (const auto& c : cases) {
    auto p = upload::proxyFromEnv("http", c.host);
    EXPECT_EQ(p.proxy.empty(), c.direct) << c.host;
    EXPECT_EQ(p.noProxy, ".example") << c.host;
  }
}

}  // namespace
