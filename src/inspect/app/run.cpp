// SPDX-License-Identifier: Apache-2.0
#include "inspect/app/run.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <thread>

#include "base/flags.hpp"
#include "base/quote.hpp"
#include "base/file.hpp"
#include "base/program.hpp"
#include "inspect/app/formats.hpp"
#include "inspect/html/compare_html.hpp"
#include "inspect/terminal/compare_terminal.hpp"
#include "inspect/compare/compare_wording.hpp"
#include "inspect/review/config.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/fleet/fleet.hpp"
#include "inspect/html/fleet_html.hpp"
#include "inspect/terminal/fleet_terminal.hpp"
#include "inspect/fleet/fleet_wording.hpp"
#include "inspect/html/html_view.hpp"
#include "inspect/machine/nagios_report.hpp"
#include "inspect/app/output_file.hpp"
#include "inspect/read/snapshot_file.hpp"
#include "inspect/terminal/terminal_view.hpp"
#include "inspect/facts/timestamps.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/text/wording.hpp"

namespace inspect {
namespace {

struct Options {
  std::string html;
  std::string color;
  std::string config;
  std::string format;
  std::string output;
  std::string failOn;
  std::string since;
  base::Duration maxAge{};
  bool compare = false;
  bool force = false;
  bool version = false;
  std::set<std::string> given;
};

constexpr auto kDefaultMaxAge = std::chrono::hours(26);

void defineOptions(base::FlagSet& set, Options& o) {
  set.text("html", &o.html, "", "write the HTML view to this file (mode 0600) instead of showing the findings");
  set.text("color", &o.color, "auto",
           "colours on the terminal: auto (when standard output is a terminal and NO_COLOR is unset), always or never");
  set.text("config", &o.config, "",
           "read thresholds and acknowledgements from this file too, after /etc/brivane-ostrel/inspect.conf and "
           "~/.config/brivane-ostrel/inspect.conf");
  set.text("format", &o.format, std::string(formats().front().name), "what to write: " + describedFormats());
  std::string modes;
  for (const Format& f : formats()) {
    if (f.kind != FormatKind::Document) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(f.fileMode));
    modes += (modes.empty() ? "" : ", ") + std::string(mode) + " for " + std::string(f.name);
  }
  set.text("o", &o.output, "",
           "write the " + formatNames(FormatKind::Document, ", ", " or ") +
               " output to this file instead of standard output, whole or not at all (mode " + modes + ")");
  set.duration("max-age", &o.maxAge, kDefaultMaxAge,
               "with -format nagios: a snapshot older than this is UNKNOWN; over a fleet: a server whose newest snapshot "
               "is older than this is stale (its collection stopped)",
               base::LongestUnit::Day);
  set.text("since", &o.since, "30d",
           "over a fleet: the history goes back this far, in days (30d) or as a duration (12h)");
  set.text("fail-on", &o.failOn, "",
           "exit with status 1 when the terminal or HTML view shows a finding of this grade or worse: critical, "
           "warning or suggestion");
  set.boolean("compare", &o.compare, false,
              "compare two snapshots of one server, given as OLD.json NEW.json: what changed, the rates over the interval "
              "and the growth with projections");
  set.boolean("force", &o.force, false, "with -compare, compare snapshots that name different servers");
  set.boolean("version", &o.version, false, "print version and exit");
  set.trackGiven(&o.given);
}

std::string usageText(const base::FlagSet& set) {
  return std::string(kProgram) + " " + std::string(base::kVersion) +
         " \u2013 reads a brivane-ostrel snapshot on this machine\n\n"
         "Usage: " + kProgram + " [-html FILE] [-color auto|always|never] [-config FILE] SNAPSHOT.json\n"
         "       " + kProgram + " -format " + machineFormatNames("|") + " [-o FILE] [-config FILE] SNAPSHOT.json\n"
         "       " + kProgram + " -compare [-force] [-html FILE | -format " + comparisonFormatNames("|", "|") +
         " [-o FILE]] [-color auto|always|never] [-config FILE] OLD.json NEW.json\n"
         "       " + kProgram + " [-html FILE | -format " + machineFormatNames("|") + " [-o FILE]] [-since 30d] [-max-age 26h] [-config FILE] PATH...\n\n"
         "Shows what the snapshot found, most severe first, with why it matters, what to do and the SQL\n"
         "that does it, then what the configuration hid and the checks it could not collect. With -html\n"
         "it writes one self-contained page instead, with every collected result as well. -format writes\n"
         "the same findings for scripts and monitoring. With -compare it shows what changed between two\n"
         "snapshots of one server: the findings that came, went or changed, the rates over the interval,\n"
         "growth with projections, and the settings that changed. Given several files or a directory (searched\n"
         "for brivane-ostrel-*.json and .json.gz), it shows the fleet: one row a server, worst first, with\n"
         "-html a page with each server's history, and with -format the same for machines. A snapshot may be\n"
         "compressed with gzip (.json.gz). Nothing is sent anywhere.\n"
         "\nFlags:\n" +
         set.listing();
}

int usageError(const base::FlagSet& set, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n%s", base::terminalSafe(message).c_str(), usageText(set).c_str());
  return 2;
}

// True when both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool wantColor(const std::string& mode) {
  if (mode != "auto") return mode == "always";
  const char* noColor = std::getenv("NO_COLOR");
  return ::isatty(STDOUT_FILENO) == 1 && (noColor == nullptr || *noColor == '\0');
}

// Writes to standard output the pieces that write hands on as they come.
int writeOutInPieces(const std::function<void(const PageSink&)>& write) {
  write([](std::string_view piece) {
    if (!std::ferror(stdout)) std::fwrite(piece.data(), 1, piece.size(), stdout);
  });
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return base::reportFatal(kProgram, "write standard output: " + base::errnoText(errno));
  }
  return 0;
}

int writeOut(const std::string& text) {
  return writeOutInPieces([&](const PageSink& sink) { sink(text); });
}

// Writes file, the pieces that write hands on as they come, so that a page
// is never held whole.
int writeInPieces(const std::string& file, mode_t mode, const std::function<void(const PageSink&)>& write) {
  if (auto written = writeOutputFile(file, mode, write); !written) return base::reportFatal(kProgram, written.error().text());
  return 0;
}

// Writes the file of option flag (-html, -o), never over the snapshot itself.
int writeFileOption(std::string_view flag, const std::string& file, const std::string& snapshot, mode_t mode,
                    const std::function<void(const PageSink&)>& write) {
  if (sameFile(file, snapshot)) {
    return base::reportFatal(kProgram, "-" + std::string(flag) + " " + file + ": that is the snapshot itself");
  }
  return writeInPieces(file, mode, write);
}

// The grade of -fail-on; nullopt for none.
std::optional<Severity> gradeNamed(std::string_view name) {
  for (size_t s = 0; s < kSeverities; ++s) {
    if (severityName(static_cast<Severity>(s)) == name) return static_cast<Severity>(s);
  }
  return std::nullopt;
}

// The window of -since in seconds, a duration as -max-age reads one: "30d",
// "12h", "1d12h".
std::optional<int64_t> sinceSeconds(const std::string& text) {
  auto d = base::parseDuration(text, base::LongestUnit::Day);
  if (!d || *d < std::chrono::seconds(1)) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(*d).count();
}

// Whether args name a plugin's format anywhere ("-format nagios",
// "--format=nagios"), even past a bad flag or after a path: a monitoring
// system runs that line as a plugin and reads its output as one.
bool namesPluginFormat(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg.starts_with("--")) arg.remove_prefix(1);
    std::optional<std::string_view> value;
    if (arg == "-format" && i + 1 < args.size()) value = args[i + 1];
    if (arg.starts_with("-format=")) value = arg.substr(8);
    const Format* format = value ? formatNamed(*value) : nullptr;
    if (format && format->kind == FormatKind::Plugin) return true;
  }
  return false;
}

// A flag after a path, which the parser leaves among the paths, refused
// rather than read as a file; "" for none. After "--" every operand is a path.
std::string flagAfterPathError(const std::vector<std::string>& operands, bool terminated) {
  if (terminated) return "";
  for (size_t i = 1; i < operands.size(); ++i) {
    const std::string& arg = operands[i];
    if (arg.size() < 2 || arg[0] != '-') continue;
    return arg.substr(0, arg.find('=')) + " after " + operands[i - 1] +
           ": flags go before the paths, and \"--\" before a path that begins with \"-\"";
  }
  return "";
}

// A fleet is several files, or a directory.
bool isFleet(const Options& o, const std::vector<std::string>& operands) {
  if (o.compare) return false;
  if (operands.size() > 1) return true;
  struct stat st {};
  return operands.size() == 1 && ::stat(operands[0].c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What is wrong with the values of the options or with how they go
// together, as the usage error says it; "" when nothing is.
std::string optionError(const Options& o, bool fleet) {
  const Format* format = formatNamed(o.format);
  if (!format) {
    return "invalid value " + base::quote(o.format) + " for flag -format: want " + formatNames(std::nullopt, ", ", " or ");
  }
  auto grade = gradeNamed(o.failOn);
  if (!o.failOn.empty() && (!grade || *grade == Severity::Information)) {
    return "invalid value " + base::quote(o.failOn) + " for flag -fail-on: want critical, warning or suggestion";
  }
  if (o.maxAge <= base::Duration::zero()) return "invalid value for flag -max-age: want a duration above 0";
  bool machine = format->kind != FormatKind::View;
  if (machine && !o.html.empty()) return "-html writes the HTML view: it does not go with -format " + o.format;
  if (machine && !o.failOn.empty()) return "-fail-on is for the terminal and HTML views, not -format " + o.format;
  if (!o.output.empty() && format->kind != FormatKind::Document) {
    return "-o is for -format " + formatNames(FormatKind::Document, ", ", " and ");
  }
  if (o.given.contains("max-age") && format->kind != FormatKind::Plugin && !fleet) {
    return "-max-age is for -format " + formatNames(FormatKind::Plugin, ", ", " and ") + " and fleets";
  }
  if (o.given.contains("since") && !fleet) return "-since is for fleets: several files or a directory";
  if (fleet && !sinceSeconds(o.since)) {
    return "invalid value " + base::quote(o.since) + " for flag -since: want days (30d) or a duration above 0 (12h)";
  }
  if (o.compare && machine && !format->comparison) {
    return "-compare writes -format " + comparisonFormatNames(", ", " or ") + ": it does not go with -format " + o.format;
  }
  if (o.compare && !o.failOn.empty()) return "-fail-on is for the views of one snapshot, not -compare";
  return "";
}

// The status of a view that shows the findings of r: 1 when -fail-on
// names a grade that one of them has, or a worse one.
int viewStatus(const Options& o, const Review& r) {
  auto grade = gradeNamed(o.failOn);
  if (!grade) return 0;
  for (const Finding& f : r.findings) {
    if (f.severity <= *grade) return 1;
  }
  return 0;
}

// Who writes the documents: "brivane-ostrel-inspect 1.0.0".
std::string generator() { return std::string(kProgram) + " " + std::string(base::kVersion); }

// A format's output of subject, made in pieces as it goes out: a plugin's
// to standard output, then its state; a document to standard output, or
// whole to the file of -o (check first decides whether that file may be
// written).
template <class Subject>
int writeFormatOutput(const Options& o, const Format& format, FormatState (*write)(const Subject&, const PageSink&),
                      const Subject& subject, const std::function<int()>& check = [] { return 0; }) {
  if (format.kind == FormatKind::Plugin) {
    FormatState state;
    int written = writeOutInPieces([&](const PageSink& sink) { state = write(subject, sink); });
    // A plugin that cannot say what it found has no other state.
    return written == 0 && state ? static_cast<int>(*state) : static_cast<int>(PluginState::Unknown);
  }
  auto document = [&](const PageSink& sink) { write(subject, sink); };
  if (o.output.empty()) return writeOutInPieces(document);
  if (int refused = check(); refused != 0) return refused;
  return writeInPieces(o.output, format.fileMode, document);
}

int writeMachineFormat(const Options& o, const std::string& path, const Document& snap, const Review& r) {
  const Format& format = *formatNamed(o.format);
  auto check = [&] {
    return sameFile(o.output, path) ? base::reportFatal(kProgram, "-o " + o.output + ": that is the snapshot itself") : 0;
  };
  return writeFormatOutput(o, format, format.snapshot, SnapshotSubject{snap, r, std::time(nullptr), o.maxAge, generator()},
                           check);
}

// The two files one at a time, each into its summary and let go, then what
// changed between them.
int compareSnapshots(const Options& o, const std::vector<std::string>& files, const Config& config) {
  std::string today = localToday();
  std::vector<Summary> summaries;
  for (const std::string& path : files) {
    auto doc = readSnapshotFile(path);
    if (!doc) return base::reportFatal(kProgram, doc.error().text());
    summaries.push_back(summarize(*doc, review(*doc, config, today), path));
  }
  auto c = compare(summaries[0], summaries[1], o.force);
  if (!c) return base::reportFatal(kProgram, c.error().text());
  const Format& format = *formatNamed(o.format);
  if (format.comparison) {
    return writeFormatOutput(o, format, format.comparison, ComparisonSubject{*c, generator()}, [&] {
      for (const std::string& path : files) {
        if (sameFile(o.output, path)) return base::reportFatal(kProgram, "-o " + o.output + ": that is one of the snapshots");
      }
      return 0;
    });
  }
  if (o.html.empty()) return writeOut(renderComparisonTerminal(*c, wantColor(o.color)));
  for (const std::string& path : files) {
    if (sameFile(o.html, path)) return base::reportFatal(kProgram, "-html " + o.html + ": that is one of the snapshots");
  }
  if (int written = writeInPieces(o.html, 0600, [&](const PageSink& sink) { writeComparisonHtml(*c, base::kVersion, sink); });
      written != 0) {
    return written;
  }
  return writeOut("Wrote the comparison to " + base::terminalSafe(o.html) + "\n" + changesLine(*c) + "\n");
}

// The machine formats over a fleet.
int writeFleetMachineFormat(const Options& o, const Fleet& fleet, const FleetStatus& status, int64_t since, int64_t now,
                            const Config& config) {
  const Format& format = *formatNamed(o.format);
  WithNewest withNewest = rereadNewest(config, localToday());
  return writeFormatOutput(o, format, format.fleet, FleetSubject{fleet, status, since, now, withNewest, generator()});
}

// Every snapshot of the paths, read in parallel into each server's summary
// and history; the fleet worst first.
int showFleet(const Options& o, const std::vector<std::string>& paths, const Config& config) {
  int64_t now = std::time(nullptr);
  int64_t since = now - *sinceSeconds(o.since);
  SnapshotFiles files = findSnapshotFiles(paths);
  const std::string& target = o.html.empty() ? o.output : o.html;
  for (const std::string& path : files.files) {
    if (!target.empty() && sameFile(target, path)) {
      return base::reportFatal(kProgram, (o.html.empty() ? "-o " : "-html ") + target + ": that is one of the snapshots");
    }
  }
  auto cacheDir = FleetCache::defaultDirectory();
  std::string today = localToday();
  auto cache = cacheDir ? FleetCache::open(*cacheDir, config, today) : std::nullopt;
  Fleet fleet = readFleet(files, config, {since, today}, std::max(1u, std::thread::hardware_concurrency()),
                          cache ? &*cache : nullptr);
  FleetStatus status = fleetStatus(fleet, now, std::chrono::duration_cast<std::chrono::seconds>(o.maxAge).count());
  if (formatNamed(o.format)->kind != FormatKind::View) return writeFleetMachineFormat(o, fleet, status, since, now, config);
  int shown = 0;
  if (o.html.empty()) {
    shown = writeOut(renderFleetTerminal(fleet, status, since, wantColor(o.color)));
  } else {
    auto page = [&](const PageSink& sink) { writeFleetHtml(fleet, status, since, now, base::kVersion, sink); };
    if (int written = writeInPieces(o.html, 0600, page); written != 0) return written;
    shown = writeOut("Wrote the fleet page to " + base::terminalSafe(o.html) + "\n" + fleetCountsLine(status) + "\n");
  }
  if (shown != 0 || fleet.servers.empty()) return 1;
  auto grade = gradeNamed(o.failOn);
  for (const ServerStatus& s : status.servers) {
    if (grade && s.worst && *s.worst <= *grade) return 1;
  }
  return 0;
}

// What a plugin says when it has nothing to judge: UNKNOWN, and why, on
// its status line alone.
int pluginUnknown(const std::string& why) {
  writeOut(nagiosUnknown(why).text);
  return static_cast<int>(PluginState::Unknown);
}

// The run of args. plugin: the line names a plugin's format, so that what
// stops the run before it has a state is UNKNOWN, not an error of the
// program (a usage text would become the plugin's performance data).
int inspectWith(const std::vector<std::string>& args, bool plugin) {
  Options o;
  base::FlagSet set;
  defineOptions(set, o);
  auto refuse = [&](const std::string& message) { return plugin ? pluginUnknown(message) : usageError(set, message); };
  base::FlagOutcome parsed = set.parse(args);
  if (parsed.kind == base::FlagOutcome::Kind::Help) {
    std::fputs(usageText(set).c_str(), stderr);
    return 0;
  }
  if (parsed.kind == base::FlagOutcome::Kind::Error) return refuse(parsed.message);
  if (o.version) {
    std::printf("%s %s\n", kProgram, std::string(base::kVersion).c_str());
    return 0;
  }
  if (o.color != "auto" && o.color != "always" && o.color != "never") {
    return refuse("invalid value " + base::quote(o.color) + " for flag -color: want auto, always or never");
  }
  std::vector<std::string> operands(args.begin() + static_cast<std::ptrdiff_t>(parsed.operands), args.end());
  bool fleet = isFleet(o, operands);
  if (std::string error = optionError(o, fleet); !error.empty()) return refuse(error);
  if (o.force && !o.compare) return refuse("-force goes with -compare");
  if (o.compare && operands.size() != 2) {
    return refuse("-compare expects two snapshot files, got " + plural(operands.size(), "argument", "arguments") +
                  " (flags go before the files)");
  }
  if (std::string error = flagAfterPathError(operands, parsed.terminated); !error.empty()) return refuse(error);
  if (operands.empty()) return refuse("missing the snapshot file");
  const std::string& path = operands.front();
  // A configuration that cannot be read is refused like a bad command line.
  auto config = loadConfig(o.config);
  if (!config) {
    if (plugin) return pluginUnknown(config.error().text());
    base::printError(kProgram, config.error().text());
    return 2;
  }
  if (o.compare) return compareSnapshots(o, operands, *config);
  if (fleet) return showFleet(o, operands, *config);

  auto doc = readSnapshotFile(path);
  if (!doc) return plugin ? pluginUnknown(doc.error().text()) : base::reportFatal(kProgram, doc.error().text());
  const Document& snap = *doc;
  Review r = review(snap, *config, localToday());
  if (formatNamed(o.format)->kind != FormatKind::View) return writeMachineFormat(o, path, snap, r);
  if (o.html.empty()) {
    int written = writeOut(renderTerminal(snap, r, wantColor(o.color)));
    return written != 0 ? written : viewStatus(o, r);
  }
  if (int written = writeFileOption("html", o.html, path, 0600,
                                    [&](const PageSink& sink) { writeHtml(snap, r, base::kVersion, sink); });
      written != 0) {
    return written;
  }
  int shown = writeOut("Wrote the HTML view to " + base::terminalSafe(o.html) + "\n" + countsLine(r) + "\n");
  return shown != 0 ? shown : viewStatus(o, r);
}

}  // namespace

int run(const std::vector<std::string>& args) {
  if (!namesPluginFormat(args)) return inspectWith(args, false);
  // Even memory running out leaves the plugin's status line, not exit 1 (WARNING).
  try {
    return inspectWith(args, true);
  } catch (const std::bad_alloc&) {
    return pluginUnknown("out of memory");
  } catch (const std::exception& e) {
    return pluginUnknown(std::string("internal error: ") + e.what());
  }
}

}  // namespace inspect
