// SPDX-License-Identifier: Apache-2.0
#pragma once
// The PostgreSQL password file (PGPASSFILE or ~/.pgpass).
#include <string>
#include <string_view>
#include <vector>

#include "pg/conn.hpp"

namespace pgenv {

// The password for cfg from the password file; empty when there is none.
// Never fails.
std::string pgpassLookup(const pg::ConnConfig& cfg);

// One password-file line split at unescaped ":" into at most five fields.
std::vector<std::string> splitPgpass(std::string_view line);

}  // namespace pgenv
