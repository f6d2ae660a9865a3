// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <map>

#include "base/quote.hpp"
#include "pgenv/dsn.hpp"

using namespace std::chrono_literals;

namespace {

using Changes = std::map<std::string, std::string>;

pg::ConnConfig start() {
  pg::ConnConfig c;
  c.host = "h0";
  c.port = "5432";
  c.user = "u0";
  c.password = "p0";
  c.database = "d0";
  c.sslMode = pg::SslMode::parse("prefer");
  c.sslRootCert = "ca0";
  c.sslCert = "cert0";
  c.sslKey = "key0";
  c.appName = "app0";
  c.connectTimeout = 3s;
  c.queryTimeout = 4s;
  return c;
}

// The settings as text, so a mismatch shows every field.
std::string render(const pg::ConnConfig& c) {
  return "host=" + c.host + " port=" + c.port + " user=" + c.user + " password=" + c.password +
         " dbname=" + c.database + " sslmode=" + c.sslMode.name() + " sslrootcert=" + c.sslRootCert +
         " sslcert=" + c.sslCert + " sslkey=" + c.sslKey + " app=" + c.appName +
         " timeouts=" + std::to_string(c.connectTimeout.count()) + "/" + std::to_string(c.queryTimeout.count());
}

std::string expected(const Changes& changes) {
  pg::ConnConfig c = start();
  std::string sslMode = c.sslMode.name();
  std::string seconds;  // connect_timeout
  std::map<std::string, std::string*> fields = {
      {"host", &c.host},         {"port", &c.port},       {"user", &c.user},
      {"password", &c.password}, {"dbname", &c.database}, {"sslmode", &sslMode},
      {"sslrootcert", &c.sslRootCert}, {"sslcert", &c.sslCert}, {"sslkey", &c.sslKey},
      {"application_name", &c.appName}, {"connect_timeout", &seconds}};
  for (auto& [k, v] : changes) *fields.at(k) = v;
  c.sslMode = pg::SslMode::parse(sslMode);
  if (!seconds.empty()) c.connectTimeout = std::chrono::seconds(std::stoll(seconds));
  return render(c);
}

struct Case {
  std::string dsn;
  Changes changes;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    pg::ConnConfig cfg = start();
    auto applied = pgenv::applyDsn(cfg, c.dsn);
    EXPECT_TRUE(applied) << c.dsn << ": " << applied.error().text();
    EXPECT_EQ(render(cfg), expected(c.changes)) << c.dsn;
  }
}

}  // namespace

TEST(ApplyDSN, UriForm) {
  check({
      {"postgresql://ro@10.0.0.5:5433/app?sslmode=require",
       {{"user", "ro"}, {"host", "10.0.0.5"}, {"port", "5433"}, {"dbname", "app"}, {"sslmode", "require"}}},
      {"postgres:///app?host=/var/run/postgresql", {{"host", "/var/run/postgresql"}, {"dbname", "app"}}},
      {"postgres://[::1]:5433", {{"host", "::1"}, {"port", "5433"}}},
      {"postgres://[fe80::1%25eth0]/x", {{"host", "fe80::1%eth0"}, {"dbname", "x"}}},
      {"postgres://@10.0.0.5/", {{"user", ""}, {"host", "10.0.0.5"}}},
      {"postgres://u:@h", {{"user", "u"}, {"password", ""}, {"host", "h"}}},
      {"postgres://u:p@ss@h/db", {{"user", "u"}, {"password", "p@ss"}, {"host", "h"}, {"dbname", "db"}}},
      {"postgres://us%20er:p%40ss%3Aw+x@h/my%20db+1",
       {{"user", "us er"}, {"password", "p@ss:w+x"}, {"host", "h"}, {"dbname", "my db+1"}}},
      {"postgres://10.0.0.5/app?port=6000&user=x&dbname=y&password=z",
       {{"host", "10.0.0.5"}, {"dbname", "app"}}},
      {"postgres://h1/db?host=h2&sslrootcert=%2Ftmp%2Fca+1.pem", {{"host", "h2"}, {"dbname", "db"}, {"sslrootcert", "/tmp/ca 1.pem"}}},
      {"postgres://h1/db?host=&sslmode=", {{"host", "h1"}, {"dbname", "db"}}},
      {"postgres://h/db?application_name=ops%27%20run&connect_timeout=5&sslcert=%2Fc.pem&sslkey=k%20.pem",
       {{"host", "h"}, {"dbname", "db"}, {"application_name", "ops' run"}, {"connect_timeout", "5"},
        {"sslcert", "/c.pem"}, {"sslkey", "k .pem"}}},
      {"postgres://h/?application_name=&connect_timeout=&sslcert=&sslkey=", {{"host", "h"}}},
      // First value wins; pairs with a bad escape or ";" are skipped.
      {"postgres://h/?sslmode=%zz&sslmode=disable;x&sslmode=verify-full&sslmode=require",
       {{"host", "h"}, {"sslmode", "verify-full"}}},
      {"postgres://h:/db#frag%41", {{"host", "h"}, {"dbname", "db"}}},
      {"postgres://h//db?", {{"host", "h"}, {"dbname", "/db"}}},
      {"postgres://", {}},
  });
}

TEST(ApplyDSN, KeyValueForm) {
  check({
      {"host=10.0.0.5 port=5433 dbname='app'", {{"host", "10.0.0.5"}, {"port", "5433"}, {"dbname", "app"}}},
      {"application_name=x host=10.0.0.5 Host=y Application_Name=z", {{"application_name", "x"}, {"host", "10.0.0.5"}}},
      {"connect_timeout=1 sslcert='/c.pem' sslkey=/k.pem",
       {{"connect_timeout", "2"}, {"sslcert", "/c.pem"}, {"sslkey", "/k.pem"}}},
      {"connect_timeout= application_name= sslcert= sslkey=",
       {{"connect_timeout", "0"}, {"application_name", ""}, {"sslcert", ""}, {"sslkey", ""}}},
      {"host=", {{"host", ""}}},
      {"host=a host=b", {{"host", "b"}}},
      {" \thost=a\nport=1\xc2\xa0user=u\r\n dbname=d\vsslmode=s password=''p=w'' sslrootcert='c ",
       {{"host", "a"}, {"port", "1"}, {"user", "u"}, {"dbname", "d"}, {"sslmode", "s"}, {"password", "p=w"}, {"sslrootcert", "c"}}},
      {"password=''", {{"password", ""}}},
      {"user=it's", {{"user", "it's"}}},
      {"", {}},
  });
}

TEST(ApplyDSN, Errors) {
  const struct {
    std::string dsn;
    std::string text;
    Changes changes;  // fields set before the error stay set
  } cases[] = {
      {"POSTGRES://10.0.0.5/app", R"(expected key=value, got "POSTGRES://10.0.0.5/app")", {}},
      {"host = 10.0.0.5", R"(expected key=value, got "host")", {}},
      {"host=x port\t", R"(expected key=value, got "port")", {{"host", "x"}}},
      {"host=x \"a\\b\"", R"(expected key=value, got "\"a\\b\"")", {{"host", "x"}}},
      {"host=x connect_timeout=2s port=1", R"(invalid connect_timeout "2s": not a whole number of seconds)", {{"host", "x"}}},
      {"postgres://h/?connect_timeout=ten&application_name=a", R"(invalid connect_timeout "ten": not a whole number of seconds)",
       {{"host", "h"}, {"application_name", "a"}}},
      // The pieces of a password holding white space are never shown; the next key ends the password.
      {"host=h password='my secret'", R"(expected key=value, got "xxxxx")", {{"host", "h"}, {"password", "my"}}},
      {"password=a\tb c", R"(expected key=value, got "xxxxx")", {{"password", "a"}}},
      {"Password='my secret'", R"(expected key=value, got "xxxxx")", {}},
      {"password=a port=1 b", R"(expected key=value, got "b")", {{"password", "a"}, {"port", "1"}}},
      {"host=h POSTGRES://u:TopSecret@h/db", R"(expected key=value, got "POSTGRES://u:xxxxx@h/db")", {{"host", "h"}}},
      // A URL's password may hold white space, so it runs on to the last "@" of the text.
      {"host=h POSTGRES://u:my secret@h/db", R"(expected key=value, got "POSTGRES://u:xxxxx")", {{"host", "h"}}},
      {"://:**** @", R"(expected key=value, got "://:xxxxx")", {}},
      {"postgres://u:secret@h:x/db", R"(parse "postgres://u:xxxxx@h:x/db": invalid port ":x" after host)", {}},
      {"postgres://h/%zz", R"(parse "postgres://h/%zz": invalid URL escape "%zz")", {}},
      {"postgres://h/a%4", R"(parse "postgres://h/a%4": invalid URL escape "%4")", {}},
      {"postgres://h%2Fx/db", R"(parse "postgres://h%2Fx/db": invalid URL escape "%2F")", {}},
      {"postgres://a b/db", R"(parse "postgres://a b/db": invalid character " " in host name)", {}},
      {"postgres://[::1/db", R"(parse "postgres://[::1/db": missing ']' in host)", {}},
      {"postgres://[::1]x/db", R"(parse "postgres://[::1]x/db": invalid port "x" after host)", {}},
      {"postgres://us er:pw@h", R"(parse "postgres://us er:xxxxx@h": invalid userinfo)", {}},
      {"postgres://h/\x01", R"(parse "postgres://h/\x01": invalid control character in URL)", {}},
      {"postgres://h/db#%zz", R"(parse "postgres://h/db#%zz": invalid URL escape "%zz")", {}},
      // Whatever goes wrong, no part of the password shows.
      {"postgres://u:se%zzcret@h/db", R"(parse "postgres://u:xxxxx@h/db": invalid URL escape)", {}},
      {"postgres://u:pa/ss@h/db", R"(parse "postgres://u:xxxxx@h/db": invalid port after host)", {}},
      {"postgres://u:p?a:b@h/db", R"(parse "postgres://u:xxxxx@h/db": invalid port after host)", {}},
      {"postgres://u:p#w@h/db", R"(parse "postgres://u:xxxxx@h/db": invalid port after host)", {}},
  };
  for (const auto& c : cases) {
    pg::ConnConfig cfg = start();
    auto applied = pgenv::applyDsn(cfg, c.dsn);
    ASSERT_FALSE(applied) << c.dsn;
    EXPECT_EQ(applied.error().text(), c.text);
    EXPECT_EQ(render(cfg), expected(c.changes)) << c.dsn;
  }
}

TEST(ConnectTimeout, SecondsAsEveryClientReadsThem) {
  const auto most = pg::kMaxConnectTimeout;
  const struct {
    const char* text;
    pg::Duration want;
  } cases[] = {
      {"10", 10s}, {"2", 2s}, {"1", 2s}, {"+7", 7s}, {" 5\t", 5s}, {"0005", 5s}, {"3599", 3599s},
      // No limit, and waits longer than the longest, get the longest.
      {"0", most}, {"-1", most}, {"-99999999999999999999", most}, {"3600", most}, {"86400", most},
      {"99999999999999999999", most},
      {"", 0s},  // the default
  };
  for (const auto& c : cases) {
    auto t = pgenv::parseConnectTimeout(c.text);
    ASSERT_TRUE(t) << '"' << c.text << "\": " << t.error().text();
    EXPECT_EQ(*t, c.want) << '"' << c.text << '"';
  }
  for (const char* bad : {"2s", "1.5", "ten", "+", "-", "0x10", "5 5", "--1", "\xef\xbc\x95"}) {
    auto t = pgenv::parseConnectTimeout(bad);
    ASSERT_FALSE(t) << bad;
    EXPECT_EQ(t.error().text(), "invalid connect_timeout " + base::quoteShort(bad) + ": not a whole number of seconds");
  }
}
