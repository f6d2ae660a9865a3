// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command-line options, their environment defaults and the usage text.
#include <set>
#include <string>

#include "base/duration.hpp"
#include "base/flags.hpp"

namespace cli {

struct Options {
  std::string dsn, host, port, user, dbname, sslmode, sslrootcert, databases, out, client, email, ram;
  bool noQueryText = false;
  base::Duration timeout{0};
  bool upload = false;
  std::string server;
  bool yes = false;
  bool version = false;
  std::set<std::string> given;  // the options the command line set, by name
};

// Defines every option on set, storing its default (taken from the
// environment where it has one) in o; parsing notes in o.given what the
// command line set.
void defineOptions(base::FlagSet& set, Options& o);

// The whole usage text: banner, description, option listing, examples.
std::string usageText(const base::FlagSet& set);

// Writes the usage text to standard error.
void printUsage(const base::FlagSet& set);

}  // namespace cli
