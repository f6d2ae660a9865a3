// SPDX-License-Identifier: Apache-2.0
#pragma once
// The inspector's configuration: thresholds that replace the defaults, and
// acknowledgements that hide a known finding until a date. A file holds
// one directive a line; a line that starts with '#' is a comment:
//
//   threshold CHECK.NAME = VALUE
//   acknowledge CHECK OBJECT [until YYYY-MM-DD] because REASON
//
// OBJECT names what a row concerns, as the views show it
// (shop.public.audit_log); * stands for any run of characters and ? for
// one. An OBJECT with blanks is written in double quotes, "" for a quote.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "checks/catalogue.hpp"
#include "inspect/review/thresholds.hpp"

namespace inspect {

struct Acknowledgement {
  checks::Id check;
  std::string pattern;
  std::string reason;
  std::string until;   // YYYY-MM-DD, the last day it hides; empty: no end
  std::string origin;  // "FILE:LINE"
};

struct Config {
  ThresholdValues thresholds = defaultThresholds();
  std::vector<Acknowledgement> acknowledgements;
  std::vector<std::string> files;  // read, in order
};

// Reads one file's text onto config: its thresholds replace earlier values,
// its acknowledgements join the earlier ones. An error names the file and
// the line: "FILE:LINE: what is wrong".
base::Expected<void> readConfigText(std::string_view text, const std::string& file, Config& config);

// The files read when no -config is given, those that exist, in the order
// they apply: /etc/brivane-ostrel/inspect.conf, then the user's
// $XDG_CONFIG_HOME/brivane-ostrel/inspect.conf (~/.config by default).
std::vector<std::string> defaultConfigFiles();

// Reads the default files, then the explicit one (which must exist) when
// given: later files win.
base::Expected<Config> loadConfig(const std::string& explicitFile);

// Whether the acknowledgement names the object (its pattern matches).
bool matches(const Acknowledgement& a, std::string_view object);
// Whether its last day has passed on day today (YYYY-MM-DD).
bool expired(const Acknowledgement& a, std::string_view today);

// What a review takes of config on day today: the thresholds and the
// acknowledgements in force, as bytes. Two configurations with the same
// fingerprint find the same in every snapshot.
std::string reviewFingerprint(const Config& config, std::string_view today);

}  // namespace inspect
