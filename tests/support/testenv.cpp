// SPDX-License-Identifier: Apache-2.0
#include "testenv.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testenv {

std::string fact(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') {
    ADD_FAILURE() << name << " is not set: run the tests through ctest (tests/env/with-env)";
    return "";
  }
  return v;
}

pg::ConnConfig primaryTcp() {
  pg::ConnConfig c;
  c.host = fact("PGTEST_HOST");
  c.port = fact("PGTEST_PORT");
  c.user = fact("PGTEST_SUPERUSER");
  c.database = "postgres";
  c.sslMode = pg::SslMode::parse("disable");
  return c;
}

pg::ConnConfig primarySocket() {
  pg::ConnConfig c = primaryTcp();
  c.host = fact("PGTEST_SOCKET_DIR");
  return c;
}

}  // namespace testenv
