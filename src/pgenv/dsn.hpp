// SPDX-License-Identifier: Apache-2.0
#pragma once
// The connection string of -dsn, in URI (postgres://, postgresql://) or
// key=value form, applied onto the connection settings.
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "pg/conn.hpp"

namespace pgenv {

// Fields set before an error stay set. No error shows a password: a URI's
// is written as xxxxx, and so is a piece that belongs to a password key.
// The service the string names (its "service" key or query parameter), if
// any, goes to *service.
base::Expected<void> applyDsn(pg::ConnConfig& cfg, std::string_view dsn, std::string* service = nullptr);

// Sets the connection setting of that key (host, port, user, dbname,
// password, sslmode, sslrootcert) to value; false for any other key.
bool applySetting(pg::ConnConfig& cfg, std::string_view key, std::string_view value);

}  // namespace pgenv
