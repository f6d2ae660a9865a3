#pragma once
// Connection settings from the environment, the connection string and the
// password file; sizes and names for the command line and the output file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "pg/conn.hpp"

namespace cmd {

// The variable's value if set and not empty, else fallback.
std::string envOr(const char* name, const std::string& fallback);

// The account name of the user running the program; "postgres" if unknown.
std::string currentUser();

// The first of dirs holding a ".s.PGSQL.*" socket file, else "localhost".
std::string defaultHost(const std::vector<std::string>& dirs = {"/var/run/postgresql", "/tmp"});

// "64GB", "1.5k", "512 mb", "64" (gigabytes) as a byte count.
base::Expected<int64_t> parseSize(std::string_view text);

// Runs of characters other than A-Z a-z 0-9 . _ - become one "_"; "_" at
// either end is dropped.
std::string safeName(std::string_view s);

// "%d kB" up to 1 MiB, "%.1f MB" above.
std::string sizeText(int64_t n);

// Applies a connection string in URI form (postgres://, postgresql://) or
// key=value form onto cfg. Fields set before an error stay set.
base::Status applyDSN(pg::ConnConfig& cfg, std::string_view dsn);

// The password for cfg from the password file (PGPASSFILE or ~/.pgpass);
// empty when there is none. Never fails.
std::string pgpassLookup(const pg::ConnConfig& cfg);

// One password-file line split at unescaped ":" into at most five fields.
std::vector<std::string> splitPgpass(std::string_view line);

}  // namespace cmd
