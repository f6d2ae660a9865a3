// SPDX-License-Identifier: Apache-2.0
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include "support/env_guard.hpp"

namespace {

const char* const kEnv[] = {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGSSLMODE", "PGSSLROOTCERT", "OSTREL_SERVER"};

class OptionsTest : public testing::Test {
 protected:
  testsupport::EnvGuard env{kEnv};
};

}  // namespace

TEST_F(OptionsTest, UsageShowsEnvironmentDefaults) {
  ::setenv("PGHOST", "db \"one\"", 1);
  ::setenv("PGPORT", "6432", 1);
  ::setenv("PGUSER", "ro", 1);
  ::setenv("PGDATABASE", "app", 1);
  ::setenv("PGSSLMODE", "require", 1);
  ::setenv("PGSSLROOTCERT", "/ca.pem", 1);
  ::setenv("OSTREL_SERVER", "https://o.test/", 1);
  cli::Options o;
  base::FlagSet set;
  cli::defineOptions(set, o);
  EXPECT_EQ(cli::usageText(set),
            "brivane-ostrel 1.0.0 \u2013 PostgreSQL health data collector (Brivane Ostrel by Kelmora, kelmora.example)\n"
            "\n"
            "Reads only PostgreSQL system catalogs and statistics (never table data) in a read-only session,\n"
            "saves them to a JSON file you can inspect, and with -upload sends that file to Brivane Ostrel.\n"
            "\n"
            "Flags:\n"
            "  -client string\n    \tcompany name shown on the report\n"
            "  -databases string\n    \tdatabases to inspect: 'all' or a comma-separated list (default \"all\")\n"
            "  -dbname string\n    \tdatabase to connect to first (default \"app\")\n"
            "  -dsn string\n    \tconnection URI, e.g. postgres://user@host:5432/postgres?sslmode=require (password "
            "from PGPASSWORD or ~/.pgpass)\n"
            "  -email string\n    \te-mail address that receives the report (required with -upload)\n"
            "  -host string\n    \tserver host or Unix socket directory (default \"db \\\"one\\\"\")\n"
            "  -no-query-text\n    \tdo not collect SQL text of sessions and statements\n"
            "  -out string\n    \tdirectory for the collected JSON file (default \".\")\n"
            "  -port string\n    \tserver port (default \"6432\")\n"
            "  -ram string\n    \tserver RAM, e.g. 32GB \u2013 enables memory sizing checks\n"
            "  -server string\n    \tBrivane Ostrel server URL (default \"https://o.test/\")\n"
            "  -sslmode string\n    \tdisable | prefer | require | verify-ca | verify-full (default \"require\")\n"
            "  -sslrootcert string\n    \tCA certificate file for verify-ca / verify-full (default \"/ca.pem\")\n"
            "  -timeout duration\n    \tstatement timeout per query (default 1m0s)\n"
            "  -upload\n    \tupload the collected file to the Brivane Ostrel server\n"
            "  -user string\n    \tuser name (superuser or member of pg_monitor recommended) (default \"ro\")\n"
            "  -version\n    \tprint version and exit\n"
            "  -yes\n    \tupload without asking for confirmation\n"
            "\n"
            "Examples:\n"
            "  sudo -u postgres ./brivane-ostrel -client \"Example Corp\" -email dba@example.com -ram 64GB -upload\n"
            "  PGPASSWORD=\u2026 ./brivane-ostrel -dsn 'postgres://ostrel@db.example.com/postgres?sslmode=require'"
            " -no-query-text\n");
}

TEST_F(OptionsTest, UsageHidesThePasswordOfTheServerDefault) {
  const struct {
    const char* env;
    const char* shown;
  } cases[] = {
      {"https://u:S3cret@svc.example", "(default \"https://u:xxxxx@svc.example\")"},
      {"https://u:S3c/ret@svc.example/base", "(default \"https://u:xxxxx@svc.example/base\")"},
      {"https://u@svc.example", "(default \"https://u@svc.example\")"},
  };
  for (const auto& c : cases) {
    ::setenv("OSTREL_SERVER", c.env, 1);
    cli::Options o;
    base::FlagSet set;
    cli::defineOptions(set, o);
    std::string usage = cli::usageText(set);
    EXPECT_NE(usage.find("\tBrivane Ostrel server URL " + std::string(c.shown) + "\n"), std::string::npos) << usage;
    EXPECT_EQ(usage.find("S3c"), std::string::npos) << usage;
    EXPECT_EQ(o.server, c.env);  // the value itself keeps the password
  }
}

TEST_F(OptionsTest, FallbackDefaults) {
  for (const char* v : kEnv) ::setenv(v, "", 1);  // empty counts as unset
  cli::Options o;
  base::FlagSet set;
  cli::defineOptions(set, o);
  EXPECT_FALSE(o.host.empty());
  EXPECT_EQ(o.port, "5432");
  EXPECT_FALSE(o.user.empty());
  EXPECT_EQ(o.dbname, "postgres");
  EXPECT_EQ(o.sslmode, "prefer");
  EXPECT_EQ(o.sslrootcert, "");
  EXPECT_EQ(o.databases, "all");
  EXPECT_EQ(o.out, ".");
  EXPECT_EQ(o.timeout, std::chrono::seconds(60));
  EXPECT_EQ(o.server.rfind("https://", 0), 0u);
  EXPECT_FALSE(o.noQueryText || o.upload || o.yes || o.version);
}
