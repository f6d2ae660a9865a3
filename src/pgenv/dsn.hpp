#pragma once
// The connection string of -dsn, in URI (postgres://, postgresql://) or
// key=value form, applied onto the connection settings.
#include <string_view>

#include "base/error.hpp"
#include "pg/conn.hpp"

namespace pgenv {

// Fields set before an error stay set. No error shows a password: a URI's
// is written as xxxxx, and so is a piece that belongs to a password key.
base::Expected<void> applyDsn(pg::ConnConfig& cfg, std::string_view dsn);

}  // namespace pgenv
