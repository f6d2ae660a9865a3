// SPDX-License-Identifier: Apache-2.0
#pragma once
// From the parsed options to the input of the collection run.
#include <cstdint>
#include <string_view>

#include "base/error.hpp"
#include "cli/options.hpp"
#include "collect/collect.hpp"

namespace cli {

// The collection input from the environment (PGPASSWORD, PGAPPNAME,
// PGCONNECT_TIMEOUT, PGSSLCERT, PGSSLKEY and the defaults of the options),
// the service (PGSERVICE, or the one the connection string names), the
// options given, the connection string and, for a password still missing,
// the password file, in that order of strength; a client certificate none
// of them names comes from ~/.postgresql. The error is the whole message to
// end the program with.
base::Expected<collect::CollectOptions> collectOptions(const Options& o);

// A -ram size: "64GB", "1.5k", "512 mb", "64" (gigabytes) as a byte count.
base::Expected<int64_t> parseSize(std::string_view text);

}  // namespace cli
