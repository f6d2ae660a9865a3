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
// password, sslmode, sslrootcert, sslcert, sslkey, application_name,
// connect_timeout) to value; false for any other key. Fails only for a
// connect_timeout that parseConnectTimeout refuses, leaving cfg as it was.
base::Expected<bool> applySetting(pg::ConnConfig& cfg, std::string_view key, std::string_view value);

// A connect_timeout in whole seconds, as every PostgreSQL client reads it:
// 1 waits 2 s, as the shortest wait that rounding cannot cut to nothing;
// zero or less asks for no limit and, like any longer wait, gets
// pg::kMaxConnectTimeout. An empty value is the default (zero). White space
// around the number is allowed; anything else but digits after an optional
// sign is refused.
base::Expected<pg::Duration> parseConnectTimeout(std::string_view value);

}  // namespace pgenv
