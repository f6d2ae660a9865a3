// SPDX-License-Identifier: Apache-2.0
// connect_timeout from wherever a PostgreSQL user sets it, against a listener
// that accepts and never says a word: the run ends at the wait asked for,
// well before the 10 s it waits when nothing is set.
#include <gtest/gtest.h>

#include <chrono>

#include "peers/fake_peer.hpp"
#include "support/program.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::WorkDir;

TEST(ConnectTimeout, SilentServerEndsTheRunAtTheWaitAsked) {
  const struct {
    const char* name;
    std::vector<std::string> args, env;  // "PORT" stands for the listener's port
    std::string services;                // the service file, if any
  } cases[] = {
      {"key=value", {"-dsn", "host=127.0.0.1 port=PORT connect_timeout=2"}, {}, ""},
      // 1 is taken as 2, the shortest wait: at least the 2 s pass.
      {"URI, 1 taken as 2", {"-dsn", "postgres://127.0.0.1:PORT/?connect_timeout=1"}, {}, ""},
      {"PGCONNECT_TIMEOUT", {"-host", "127.0.0.1", "-port", "PORT"}, {"PGCONNECT_TIMEOUT=2"}, ""},
      {"service file", {}, {"PGSERVICE=silent"}, "[silent]\nhost=127.0.0.1\nport=PORT\nconnect_timeout=2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads whatever comes, never answers, and lets go once the client has.
    peers::FakePeer peer([](peers::PeerConn& p) {
      while (!p.readSome().empty()) {
      }
    });
    auto withPort = [&](std::string s) {
      if (auto at = s.find("PORT"); at != std::string::npos) s.replace(at, 4, peer.port());
      return s;
    };
    WorkDir wd;
    std::vector<std::string> args, env = {"PGSERVICEFILE=" + (wd / "services.conf"), "PGSYSCONFDIR=" + (wd / "etc")};
    for (const std::string& a : c.args) args.push_back(withPort(a));
    for (const std::string& e : c.env) env.push_back(withPort(e));
    if (!c.services.empty()) wd.write("services.conf", withPort(c.services));

    const auto start = std::chrono::steady_clock::now();
    auto r = testsupport::runIn(wd, args, env);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with(": i/o timeout\n")) << r.err;
    // A deadline never passes early; the upper bound is loose for a busy machine.
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 8s);
  }
}

TEST(ConnectTimeout, InvalidValueEndsTheRunBeforeConnecting) {
  WorkDir wd;
  auto r = testsupport::runIn(wd, {"-dsn", "host=127.0.0.1 port=1 connect_timeout=2s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brivane-ostrel: invalid -dsn: invalid connect_timeout \"2s\": not a whole number of seconds\n");
  auto env = testsupport::runIn(wd, {"-host", "127.0.0.1", "-port", "1"}, {"PGCONNECT_TIMEOUT=soon"});
  EXPECT_EQ(env.status, 1);
  EXPECT_EQ(env.err, "brivane-ostrel: PGCONNECT_TIMEOUT: invalid connect_timeout \"soon\": not a whole number of seconds\n");
}

}  // namespace
