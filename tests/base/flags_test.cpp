// SPDX-License-Identifier: Apache-2.0
#include "base/flags.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Kind = base::FlagOutcome::Kind;

namespace {

struct Values {
  std::string host;
  bool upload = false;
  base::Duration timeout{0};
};

base::FlagSet define(Values& v) {
  base::FlagSet set;
  set.text("host", &v.host, "local", "server host");
  set.boolean("upload", &v.upload, false, "upload it");
  set.duration("timeout", &v.timeout, 60s, "per query");
  return set;
}

}  // namespace

TEST(Flags, SetsValues) {
  const struct {
    std::vector<std::string> args;
    std::string host;
    bool upload;
    base::Duration timeout;
    size_t operands;  // where the arguments that are no flags begin
  } cases[] = {
      {{}, "local", false, 60s, 0},
      {{"-host", "db", "-upload", "-timeout", "90s"}, "db", true, 90s, 5},
      {{"--host=db", "--upload=true", "--timeout=1.5m"}, "db", true, 90s, 3},
      {{"-host", "-upload"}, "-upload", false, 60s, 2},          // the next argument is the value
      {{"-host="}, "", false, 60s, 1},
      {{"-host=a=b"}, "a=b", false, 60s, 1},
      {{"-host", "a", "-host", "b"}, "b", false, 60s, 4},        // the last one wins
      {{"-upload", "-upload=F"}, "local", false, 60s, 2},
      {{"-upload", "false", "-host", "x"}, "local", true, 60s, 1},  // a boolean takes no next argument: parsing stops
      {{"-host", "a", "--", "-host", "b"}, "a", false, 60s, 3},     // "--" is consumed
      {{"-host", "a", "-", "-host", "b"}, "a", false, 60s, 2},
      {{"stop", "-bogus"}, "local", false, 60s, 0},
      {{"-timeout", "-1s"}, "local", false, -1s, 2},
      {{"-timeout=0"}, "local", false, 0s, 1},
  };
  for (const auto& c : cases) {
    Values v;
    auto out = define(v).parse(c.args);
    std::string label = testing::PrintToString(c.args);
    EXPECT_EQ(out.kind, Kind::Parsed) << label << ": " << out.message;
    EXPECT_EQ(v.host, c.host) << label;
    EXPECT_EQ(v.upload, c.upload) << label;
    EXPECT_EQ(v.timeout, c.timeout) << label;
    EXPECT_EQ(out.operands, c.operands) << label;
  }
}

TEST(Flags, BooleanSpellings) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    Values v;
    EXPECT_EQ(define(v).parse({std::string("-upload=") + t}).kind, Kind::Parsed) << t;
    EXPECT_TRUE(v.upload) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    Values v;
    v.upload = true;
    EXPECT_EQ(define(v).parse({"-upload", std::string("-upload=") + f}).kind, Kind::Parsed) << f;
    EXPECT_FALSE(v.upload) << f;
  }
}

TEST(Flags, ErrorsAndHelp) {
  const struct {
    std::vector<std::string> args;
    Kind kind;
    std::string message;
  } cases[] = {
      {{"-h"}, Kind::Help, ""},
      {{"--help"}, Kind::Help, ""},
      {{"-h=x"}, Kind::Help, ""},
      {{"-host", "a", "-help", "-bogus"}, Kind::Help, ""},
      {{"-bogus"}, Kind::Error, "flag provided but not defined: -bogus"},
      {{"--bogus=1"}, Kind::Error, "flag provided but not defined: -bogus"},
      {{"-host"}, Kind::Error, "flag needs an argument: -host"},
      {{"--timeout"}, Kind::Error, "flag needs an argument: -timeout"},
      {{"-timeout", "90"}, Kind::Error, "invalid value \"90\" for flag -timeout: parse error"},
      {{"--timeout=1x\n"}, Kind::Error, "invalid value \"1x\\n\" for flag -timeout: parse error"},
      {{"-upload=yes"}, Kind::Error, "invalid boolean value \"yes\" for -upload: parse error"},
      {{"-upload="}, Kind::Error, "invalid boolean value \"\" for -upload: parse error"},
      {{"---x"}, Kind::Error, "bad flag syntax: ---x"},
      {{"-=x"}, Kind::Error, "bad flag syntax: -=x"},
      {{"--=x"}, Kind::Error, "bad flag syntax: --=x"},
      // A URL in an echoed argument never shows its password.
      {{"---dsn=postgres://u:TopSecret@h/db"}, Kind::Error, "bad flag syntax: ---dsn=postgres://u:xxxxx@h/db"},
      {{"---dsn=postgres://u:Top Secret@h/db"}, Kind::Error, "bad flag syntax: ---dsn=postgres://u:xxxxx@h/db"},
      {{"-postgres://u:TopSecret@h/db"}, Kind::Error, "flag provided but not defined: -postgres://u:xxxxx@h/db"},
      // The name ends at the first "=", which may lie inside the password.
      {{"-postgres://u:Top=Secret@h/db"}, Kind::Error, "flag provided but not defined: -postgres://u:xxxxx"},
      {{"-://:71\xff: =@"}, Kind::Error, "flag provided but not defined: -://:xxxxx"},
      {{"-timeout", "https://u:TopSecret@h"}, Kind::Error,
       "invalid value \"https://u:xxxxx@h\" for flag -timeout: parse error"},
      {{"-upload=https://u:Top\"Secret@h"}, Kind::Error,
       "invalid boolean value \"https://u:xxxxx@h\" for -upload: parse error"},
      {{"-timeout", "1:2@3s"}, Kind::Error, "invalid value \"1:2@3s\" for flag -timeout: parse error"},
  };
  for (const auto& c : cases) {
    Values v;
    auto out = define(v).parse(c.args);
    EXPECT_EQ(out.kind, c.kind) << testing::PrintToString(c.args);
    EXPECT_EQ(out.message, c.message);
  }
}

TEST(Flags, ListingSortedWithDefaults) {
  Values v;
  base::FlagSet set = define(v);
  std::string quoted;
  set.text("a-quoted", &quoted, "x \"y\"", "has quotes");
  std::string empty;
  set.text("empty", &empty, "", "no default shown");
  bool on = false;
  set.boolean("on", &on, true, "true by default");
  base::Duration zero{0};
  set.duration("zero", &zero, 0s, "zero not shown");
  std::string secret;
  set.text("secret", &secret, "u:pw", "shown otherwise", "u:xx");
  EXPECT_EQ(secret, "u:pw");
  set.parse({"-host", "changed"});  // the listing shows defaults, not values
  EXPECT_EQ(set.listing(),
            "  -a-quoted string\n    \thas quotes (default \"x \\\"y\\\"\")\n"
            "  -empty string\n    \tno default shown\n"
            "  -host string\n    \tserver host (default \"local\")\n"
            "  -on\n    \ttrue by default (default true)\n"
            "  -secret string\n    \tshown otherwise (default \"u:xx\")\n"
            "  -timeout duration\n    \tper query (default 1m0s)\n"
            "  -upload\n    \tupload it\n"
            "  -zero duration\n    \tzero not shown\n");
}
