// SPDX-License-Identifier: Apache-2.0
// The command line: the input is the arguments after the program name,
// separated by zero bytes (which no argument can hold). They go through the
// program's own option table and, when they parse, on to the collection
// settings (-dsn, -ram). Every argument is also read as a duration and as a
// -ram size on its own. Checks: a duration written out reads back the same,
// and no error of the option parser shows a password.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.hpp"
#include "base/flags.hpp"
#include "cli/options.hpp"
#include "cli/settings.hpp"
#include "password_check.hpp"

namespace {

void checkDuration(base::Duration d) {
  std::string text = base::formatDuration(d);
  auto back = base::parseDuration(text);
  if (!back || *back != d) {
    std::fprintf(stderr, "%lld ns written as \"%s\" reads back as %s\n", static_cast<long long>(d.count()),
                 text.c_str(), back ? std::to_string(back->count()).c_str() : back.error().text().c_str());
    std::abort();
  }
}

// An argument holding "://" is taken for a URL that runs to its end.
void checkHidden(const std::vector<std::string>& args, std::string_view input, std::string_view error) {
  for (const std::string& arg : args) {
    if (arg.find("://") != std::string::npos) fuzz::checkPasswordHidden(arg, input, error);
  }
}

// The environment the option defaults come from, the same for every run.
void fixEnvironment() {
  for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGSSLMODE", "PGSSLROOTCERT", "PGPASSWORD",
                           "OSTREL_SERVER"}) {
    unsetenv(name);
  }
  setenv("PGPASSFILE", "/dev/null", 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& arg : args) {
    if (auto d = base::parseDuration(arg)) checkDuration(*d);
    (void)cli::parseSize(arg);
  }

  // The option table, with its defaults, is made once: defining it looks up
  // the user and probes socket directories, which would cost more than the
  // parsing. Each input starts from the defaults.
  static cli::Options o;
  static const base::FlagSet set = [] {
    fixEnvironment();
    base::FlagSet s;
    cli::defineOptions(s, o);
    return s;
  }();
  static const cli::Options defaults = o;
  o = defaults;
  base::FlagOutcome outcome = set.parse(args);
  if (outcome.kind == base::FlagOutcome::Kind::Error) checkHidden(args, input, outcome.message);
  if (outcome.kind != base::FlagOutcome::Kind::Parsed) return 0;
  checkDuration(o.timeout);
  // The dsn target checks what -dsn errors show.
  (void)cli::collectOptions(o);
  return 0;
}
