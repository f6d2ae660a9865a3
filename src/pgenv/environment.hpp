// SPDX-License-Identifier: Apache-2.0
#pragma once
// Connection defaults from the environment, as every PostgreSQL client takes them.
#include <string>
#include <vector>

#include "base/error.hpp"
#include "pg/conn.hpp"

namespace pgenv {

// The variable's value if set and not empty, else fallback.
std::string envOr(const char* name, const std::string& fallback);

// The account name of the user running the program; "postgres" if unknown.
std::string currentUser();

// The first of dirs holding a ".s.PGSQL.*" socket file, else "localhost".
std::string defaultHost(const std::vector<std::string>& dirs = {"/var/run/postgresql", "/tmp"});

// The settings that no option stands for, from their variables (PGPASSWORD,
// PGAPPNAME, PGCONNECT_TIMEOUT, PGSSLCERT, PGSSLKEY) where set and not
// empty. An error names the variable.
base::Expected<void> applyEnvironment(pg::ConnConfig& cfg);

// The client certificate files kept in ~/.postgresql, for what no setting
// named: postgresql.crt when cfg names no certificate and that file exists;
// then postgresql.key when cfg names a certificate but no key.
void applyClientCertDefaults(pg::ConnConfig& cfg);

}  // namespace pgenv
