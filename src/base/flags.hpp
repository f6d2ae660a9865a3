// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command-line option parser: one table of typed options (text, boolean,
// duration) that drives parsing and the option listing of the usage text.
//
// Syntax: "-name" or "--name", with an optional "=value"; a text or duration
// option without "=" takes the next argument as its value. Parsing stops at
// the first argument that is not an option ("-" alone, or not starting with
// "-") and after "--". An option given twice keeps the last value.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/duration.hpp"

namespace base {

struct FlagOutcome {
  enum class Kind {
    Parsed,  // all values set
    Help,    // -h or -help (not defined as options): show the usage, exit 0
    Error,   // show message, then the usage, exit 2
  };
  Kind kind = Kind::Parsed;
  std::string message;  // for Error: one line without its line break
  size_t operands = 0;  // for Parsed: the index of the first argument that is no flag ("--" consumed)
  bool terminated = false;  // for Parsed: "--" ended the flags; what follows is operands whatever it begins with
};

class FlagSet {
 public:
  // Each defines an option, stores def in *dst and remembers def for the listing.
  // A text option's listing shows shownDef in place of def when given (a
  // default that holds a secret); the value is def either way.
  void text(std::string name, std::string* dst, std::string def, std::string help,
            std::optional<std::string> shownDef = std::nullopt);
  void boolean(std::string name, bool* dst, bool def, std::string help);
  void duration(std::string name, Duration* dst, Duration def, std::string help,
                LongestUnit longest = LongestUnit::Hour);

  // Sets values from args, the arguments after the program name. A URL that an
  // error message echoes shows its password as "xxxxx".
  FlagOutcome parse(const std::vector<std::string>& args) const;
  // From now on parse puts the name of every option the arguments set into
  // *names, so that a caller can tell a value given from a default.
  void trackGiven(std::set<std::string>* names) { given_ = names; }

  // Every option, sorted by name: "  -name string\n    \thelp (default \"x\")\n";
  // the default is left out when it is empty, false or zero.
  std::string listing() const;

 private:
  struct Flag {
    std::string name;
    std::string help;
    std::string def;  // the default as shown; empty when not shown
    std::variant<std::string*, bool*, Duration*> dst;
    LongestUnit longest = LongestUnit::Hour;  // of a duration
  };
  std::vector<Flag> flags_;
  std::set<std::string>* given_ = nullptr;
};

}  // namespace base
