// SPDX-License-Identifier: Apache-2.0
#pragma once
// The connection service file: named sets of connection settings
// ("[db1]", then "host=…", "port=…" lines), shared by every PostgreSQL client.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "pg/conn.hpp"

namespace pgenv {

// A service's settings by key, as its section gives them.
using ServiceSettings = std::map<std::string, std::string, std::less<>>;

// The files a service is looked for in, in order: PGSERVICEFILE, else
// ~/.pg_service.conf; then pg_service.conf in PGSYSCONFDIR, else in
// /etc/postgresql-common.
std::vector<std::string> serviceFiles();

// The settings of the service name from the first of serviceFiles() that
// defines it; a file that does not exist is passed over. In a section, a key
// given twice keeps its first value. Errors name the service and the files
// searched, or the file and the line at fault, never a line's text: it may
// hold a password.
base::Expected<ServiceSettings> lookupService(std::string_view name);

// Sets every field of cfg that the service has a value for, but those whose
// key is in given: settings given explicitly beat the service's. Fails for a
// value applySetting refuses.
base::Expected<void> applyService(pg::ConnConfig& cfg, const ServiceSettings& service,
                                  const std::set<std::string>& given);

}  // namespace pgenv
