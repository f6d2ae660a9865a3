// SPDX-License-Identifier: Apache-2.0
#pragma once
// Connection defaults from the environment, as every PostgreSQL client takes them.
#include <string>
#include <vector>

namespace pgenv {

// The variable's value if set and not empty, else fallback.
std::string envOr(const char* name, const std::string& fallback);

// The account name of the user running the program; "postgres" if unknown.
std::string currentUser();

// The first of dirs holding a ".s.PGSQL.*" socket file, else "localhost".
std::string defaultHost(const std::vector<std::string>& dirs = {"/var/run/postgresql", "/tmp"});

}  // namespace pgenv
