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

pg::ConnConfig primaryTCP() {
  pg::ConnConfig c;
  c.Host = fact("PGTEST_HOST");
  c.Port = fact("PGTEST_PORT");
  c.User = fact("PGTEST_SUPERUSER");
  c.Database = "postgres";
  c.SSLMode = "disable";
  return c;
}

pg::ConnConfig primarySocket() {
  pg::ConnConfig c = primaryTCP();
  c.Host = fact("PGTEST_SOCKET_DIR");
  return c;
}

}  // namespace testenv
