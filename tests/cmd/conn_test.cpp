#include "cmd/conn.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "support/tempdir.hpp"

namespace fs = std::filesystem;

TEST(ParseSize, Values) {
  const struct {
    const char* in;
    int64_t bytes;
  } cases[] = {
      {"64GB", 68719476736},   {"64 gb", 68719476736},    {" \t64g\r\n ", 68719476736}, {"64", 68719476736},
      {"1.5k", 1536},          {"1.5KB", 1536},            {"512MB", 536870912},         {"512 m", 536870912},
      {"0.5", 536870912},      {".5", 536870912},          {"1.", 1073741824},           {"100b", 100},
      {"1.7b", 1},             {"1TB", 1099511627776},     {"2t", 2199023255552},        {"0", 0},
      {"8388607TB", 9223370937343148032},
  };
  for (const auto& c : cases) {
    auto v = cmd::parseSize(c.in);
    ASSERT_TRUE(v.has_value()) << c.in << ": " << v.error().text();
    EXPECT_EQ(*v, c.bytes) << c.in;
  }
}

TEST(ParseSize, Errors) {
  const struct {
    std::string in;
    std::string text;
  } cases[] = {
      {"64GiB", R"(cannot parse "64GiB" (use e.g. 32GB))"},
      {"-1GB", R"(cannot parse "-1GB" (use e.g. 32GB))"},
      {"1e3", R"(cannot parse "1e3" (use e.g. 32GB))"},
      {".", R"(cannot parse "." (use e.g. 32GB))"},
      {"1.2.3", R"(cannot parse "1.2.3" (use e.g. 32GB))"},
      {"", R"(cannot parse "" (use e.g. 32GB))"},
      {"GB", R"(cannot parse "GB" (use e.g. 32GB))"},
      {"6 4GB", R"(cannot parse "6 4GB" (use e.g. 32GB))"},
      {"64\vGB", R"(cannot parse "64\vGB" (use e.g. 32GB))"},
      {"\xd9\xa4GB", R"(cannot parse "٤GB" (use e.g. 32GB))"},
      {"1" + std::string(400, '0'), "cannot parse \"1" + std::string(400, '0') + "\" (use e.g. 32GB)"},
      {"8388608TB", R"("8388608TB" is too large)"},
      {"99999999999999999999b", R"("99999999999999999999b" is too large)"},
  };
  for (const auto& c : cases) {
    auto v = cmd::parseSize(c.in);
    ASSERT_FALSE(v.has_value()) << c.in;
    EXPECT_EQ(v.error().text(), c.text);
  }
}

TEST(ParseSize, OverlongTextIsRefusedNotACrash) {
  EXPECT_EQ(cmd::parseSize(std::string(1022, '0') + "1b").value_or(-1), 1);
  EXPECT_FALSE(cmd::parseSize(std::string(1023, '0') + "1b").has_value());
  EXPECT_FALSE(cmd::parseSize(std::string(130000, '0') + "1b").has_value());
}

TEST(SafeName, Cases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"my host", "my_host"},
      {"/var/run/postgresql", "var_run_postgresql"},
      {"__db__", "db"},
      {"::1", "1"},
      {"::", ""},
      {"10.0.0.5", "10.0.0.5"},
      {"a:/b", "a_b"},
      {"caf\xc3\xa9-1", "caf_-1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cmd::safeName(c.in), c.out) << c.in;
}

TEST(SizeText, Cases) {
  const struct {
    int64_t n;
    const char* out;
  } cases[] = {
      {0, "0 kB"}, {1023, "0 kB"}, {2048, "2 kB"}, {1048576, "1024 kB"}, {1048577, "1.0 MB"}, {5400000, "5.1 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(cmd::sizeText(c.n), c.out) << c.n;
}

TEST(DefaultHost, FirstDirectoryWithASocketFile) {
  testsupport::TempDir tmp;
  const std::string& root = tmp.path();
  const std::string a = root + "/a", b = root + "/b", missing = root + "/missing";
  fs::create_directories(a);
  fs::create_directories(b);
  std::ofstream(a + "/s.PGSQL.5432");  // no leading dot: not a socket name
  EXPECT_EQ(cmd::defaultHost({missing, a, b}), "localhost");
  std::ofstream(b + "/.s.PGSQL.5433");
  EXPECT_EQ(cmd::defaultHost({missing, a, b}), b);
  std::ofstream(a + "/.s.PGSQL.5432.lock");
  EXPECT_EQ(cmd::defaultHost({missing, a, b}), a);
}

TEST(EnvOr, EmptyCountsAsUnset) {
  ::unsetenv("OSTREL_TEST_VAR");
  EXPECT_EQ(cmd::envOr("OSTREL_TEST_VAR", "fb"), "fb");
  ::setenv("OSTREL_TEST_VAR", "", 1);
  EXPECT_EQ(cmd::envOr("OSTREL_TEST_VAR", "fb"), "fb");
  ::setenv("OSTREL_TEST_VAR", "v", 1);
  EXPECT_EQ(cmd::envOr("OSTREL_TEST_VAR", "fb"), "v");
  ::unsetenv("OSTREL_TEST_VAR");
}
