// SPDX-License-Identifier: Apache-2.0
#include "cli/options.hpp"

#include <cstdio>

#include "base/program.hpp"
#include "base/url_redact.hpp"
#include "pgenv/environment.hpp"

namespace cli {

using pgenv::currentUser;
using pgenv::defaultHost;
using pgenv::envOr;

using namespace std::chrono_literals;

void defineOptions(base::FlagSet& set, Options& o) {
  set.trackGiven(&o.given);
  set.text("dsn", &o.dsn, "",
           "connection URI, e.g. postgres://user@host:5432/postgres?sslmode=require (password from PGPASSWORD or "
           "~/.pgpass)");
  set.text("host", &o.host, envOr("PGHOST", defaultHost()), "server host or Unix socket directory");
  set.text("port", &o.port, envOr("PGPORT", "5432"), "server port");
  set.text("user", &o.user, envOr("PGUSER", currentUser()),
           "user name (superuser or member of pg_monitor recommended)");
  set.text("dbname", &o.dbname, envOr("PGDATABASE", "postgres"), "database to connect to first");
  set.text("sslmode", &o.sslmode, envOr("PGSSLMODE", "prefer"), "disable | prefer | require | verify-ca | verify-full");
  set.text("sslrootcert", &o.sslrootcert, envOr("PGSSLROOTCERT", ""),
           "CA certificate file for verify-ca / verify-full");
  set.text("databases", &o.databases, "all", "databases to inspect: 'all' or a comma-separated list");
  set.text("out", &o.out, ".", "directory for the collected JSON file");
  set.text("client", &o.client, "", "company name shown on the report");
  set.text("email", &o.email, "", "e-mail address that receives the report (required with -upload)");
  set.text("ram", &o.ram, "", "server RAM, e.g. 32GB \u2013 enables memory sizing checks");
  set.boolean("no-query-text", &o.noQueryText, false, "do not collect SQL text of sessions and statements");
  set.duration("timeout", &o.timeout, 60s, "statement timeout per query");
  set.boolean("upload", &o.upload, false, "upload the collected file to the Brivane Ostrel server");
  std::string server = envOr("OSTREL_SERVER", "https://ostrel.kelmora.example");
  set.text("server", &o.server, server, "Brivane Ostrel server URL", base::redactUrl(server));
  set.boolean("yes", &o.yes, false, "upload without asking for confirmation");
  set.boolean("version", &o.version, false, "print version and exit");
}

std::string usageText(const base::FlagSet& set) {
  return std::string(base::kProgramName) + " " + std::string(base::kVersion) +
         " \u2013 PostgreSQL health data collector (Brivane Ostrel by Kelmora, kelmora.example)\n\n"
         "Reads only PostgreSQL system catalogs and statistics (never table data) in a read-only session,\n"
         "saves them to a JSON file you can inspect, and with -upload sends that file to Brivane Ostrel.\n"
         "\nFlags:\n" +
         set.listing() +
         "\nExamples:\n"
         "  sudo -u postgres ./brivane-ostrel -client \"Example Corp\" -email dba@example.com -ram 64GB -upload\n"
         "  PGPASSWORD=\u2026 ./brivane-ostrel -dsn 'postgres://ostrel@db.example.com/postgres?sslmode=require'"
         " -no-query-text\n";
}

void printUsage(const base::FlagSet& set) {
  std::fflush(stdout);
  std::fputs(usageText(set).c_str(), stderr);
}

}  // namespace cli
