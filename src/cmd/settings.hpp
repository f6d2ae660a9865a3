#pragma once
// From the parsed options to the input of the collection run.
#include "base/error.hpp"
#include "cmd/options.hpp"
#include "collect/collect.hpp"

namespace cmd {

// The collection input from the options, PGPASSWORD, the connection string
// and the password file, in that order of strength. The error is the whole
// message to end the program with.
base::Expected<collect::CollectOptions> collectOptions(const Options& o);

}  // namespace cmd
