// SPDX-License-Identifier: Apache-2.0
#include "inspect/run.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/flags.hpp"
#include "base/quote.hpp"
#include "base/file.hpp"
#include "base/program.hpp"
#include "inspect/compare_html.hpp"
#include "inspect/compare_terminal.hpp"
#include "inspect/compare_wording.hpp"
#include "inspect/config.hpp"
#include "inspect/findings.hpp"
#include "inspect/html_view.hpp"
#include "inspect/snapshot_file.hpp"
#include "inspect/terminal_view.hpp"
#include "inspect/wording.hpp"

namespace inspect {
namespace {

struct Options {
  std::string html;
  std::string color;
  std::string config;
  bool compare = false;
  bool force = false;
  bool version = false;
};

void defineOptions(base::FlagSet& set, Options& o) {
  set.text("html", &o.html, "", "write the HTML view to this file (mode 0600) instead of showing the findings");
  set.text("color", &o.color, "auto",
           "colours on the terminal: auto (when standard output is a terminal and NO_COLOR is unset), always or never");
  set.text("config", &o.config, "",
           "read thresholds and acknowledgements from this file too, after /etc/brivane-ostrel/inspect.conf and "
           "~/.config/brivane-ostrel/inspect.conf");
  set.boolean("compare", &o.compare, false,
              "compare two snapshots of one server, given as OLD.json NEW.json: what changed, the rates over the interval "
              "and the growth with projections");
  set.boolean("force", &o.force, false, "with -compare, compare snapshots that name different servers");
  set.boolean("version", &o.version, false, "print version and exit");
}

std::string usageText(const base::FlagSet& set) {
  return std::string(kProgram) + " " + std::string(base::kVersion) +
         " \u2013 reads a brivane-ostrel snapshot on this machine\n\n"
         "Usage: " + kProgram + " [-html FILE] [-color auto|always|never] [-config FILE] SNAPSHOT.json\n"
         "       " + kProgram + " -compare [-force] [-html FILE] [-color auto|always|never] [-config FILE] OLD.json NEW.json\n\n"
         "Shows what the snapshot found, most severe first, with why it matters, what to do and the SQL\n"
         "that does it, then what the configuration hid and the checks it could not collect. With -html\n"
         "it writes one self-contained page instead, with every collected result as well. Nothing is\n"
         "sent anywhere. With -compare it shows what changed between two snapshots of one server: the\n"
         "findings that came, went or changed, the rates over the interval, growth with projections, and\n"
         "the settings that changed. A snapshot may be compressed with gzip (.json.gz).\n"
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

int writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return base::reportFatal(kProgram, "write standard output: " + base::errnoText(errno));
  }
  return 0;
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
  if (o.html.empty()) return writeOut(renderComparisonTerminal(*c, wantColor(o.color)));
  for (const std::string& path : files) {
    if (sameFile(o.html, path)) return base::reportFatal(kProgram, "-html " + o.html + ": that is one of the snapshots");
  }
  if (auto written = base::writeFileAtomic(o.html, renderComparisonHtml(*c, base::kVersion)); !written) {
    return base::reportFatal(kProgram, written.error().text());
  }
  return writeOut("Wrote the comparison to " + base::terminalSafe(o.html) + "\n" + changesLine(*c) + "\n");
}

}  // namespace

int run(const std::vector<std::string>& args) {
  Options o;
  base::FlagSet set;
  defineOptions(set, o);
  base::FlagOutcome parsed = set.parse(args);
  if (parsed.kind == base::FlagOutcome::Kind::Help) {
    std::fputs(usageText(set).c_str(), stderr);
    return 0;
  }
  if (parsed.kind == base::FlagOutcome::Kind::Error) return usageError(set, parsed.message);
  if (o.version) {
    std::printf("%s %s\n", kProgram, std::string(base::kVersion).c_str());
    return 0;
  }
  if (o.color != "auto" && o.color != "always" && o.color != "never") {
    return usageError(set, "invalid value " + base::quote(o.color) + " for flag -color: want auto, always or never");
  }
  std::vector<std::string> operands(args.begin() + static_cast<std::ptrdiff_t>(parsed.operands), args.end());
  if (o.force && !o.compare) return usageError(set, "-force goes with -compare");
  if (o.compare && operands.size() != 2) {
    return usageError(set, "-compare expects two snapshot files, got " + plural(operands.size(), "argument", "arguments") +
                               " (flags go before the files)");
  }
  if (operands.empty()) return usageError(set, "missing the snapshot file");
  if (operands.size() > 1 && !o.compare) {
    return usageError(set, "expected one snapshot file, got " + std::to_string(operands.size()) +
                               " arguments (flags go before the file)");
  }
  const std::string& path = operands.front();
  // A configuration that cannot be read is refused like a bad command line.
  auto config = loadConfig(o.config);
  if (!config) {
    base::printError(kProgram, config.error().text());
    return 2;
  }

  if (o.compare) return compareSnapshots(o, operands, *config);

  auto doc = readSnapshotFile(path);
  if (!doc) return base::reportFatal(kProgram, doc.error().text());
  const Document& snap = *doc;
  Review r = review(snap, *config, localToday());
  if (o.html.empty()) return writeOut(renderTerminal(snap, r, wantColor(o.color)));

  if (sameFile(o.html, path)) {
    return base::reportFatal(kProgram, "-html " + o.html + ": that is the snapshot itself");
  }
  if (auto written = base::writeFileAtomic(o.html, renderHtml(snap, r, base::kVersion)); !written) {
    return base::reportFatal(kProgram, written.error().text());
  }
  return writeOut("Wrote the HTML view to " + base::terminalSafe(o.html) + "\n" + countsLine(r) + "\n");
}

}  // namespace inspect
