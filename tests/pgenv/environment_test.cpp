// SPDX-License-Identifier: Apache-2.0
#include "pgenv/environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/tempdir.hpp"

namespace fs = std::filesystem;

TEST(DefaultHost, FirstDirectoryWithASocketFile) {
  testsupport::TempDir tmp;
  const std::string& root = tmp.path();
  const std::string a = root + "/a", b = root + "/b", missing = root + "/missing";
  fs::create_directories(a);
  fs::create_directories(b);
  std::ofstream(a + "/s.PGSQL.5432");  // no leading dot: not a socket name
  EXPECT_EQ(pgenv::defaultHost({missing, a, b}), "localhost");
  std::ofstream(b + "/.s.PGSQL.5433");
  EXPECT_EQ(pgenv::defaultHost({missing, a, b}), b);
  std::ofstream(a + "/.s.PGSQL.5432.lock");
  EXPECT_EQ(pgenv::defaultHost({missing, a, b}), a);
}

TEST(EnvOr, EmptyCountsAsUnset) {
  ::unsetenv("OSTREL_TEST_VAR");
  EXPECT_EQ(pgenv::envOr("OSTREL_TEST_VAR", "fb"), "fb");
  ::setenv("OSTREL_TEST_VAR", "", 1);
  EXPECT_EQ(pgenv::envOr("OSTREL_TEST_VAR", "fb"), "fb");
  ::setenv("OSTREL_TEST_VAR", "v", 1);
  EXPECT_EQ(pgenv::envOr("OSTREL_TEST_VAR", "fb"), "v");
  ::unsetenv("OSTREL_TEST_VAR");
}
