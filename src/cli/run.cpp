// SPDX-License-Identifier: Apache-2.0
#include "cli/run.hpp"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "base/new_file.hpp"
#include "base/path.hpp"
#include "base/program.hpp"
#include "cli/console.hpp"
#include "cli/options.hpp"
#include "cli/settings.hpp"
#include "cli/snapshot_name.hpp"
#include "collect/collect.hpp"
#include "snapshot/snapshot_json.hpp"
#include "upload/upload.hpp"

namespace cli {

int run(int argc, char** argv) {
  Options o;
  base::FlagSet set;
  defineOptions(set, o);
  base::FlagOutcome parsed = set.parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (parsed.kind) {
    case base::FlagOutcome::Kind::Help:
      printUsage(set);
      return 0;
    case base::FlagOutcome::Kind::Error:
      std::fprintf(stderr, "%s\n", parsed.message.c_str());
      printUsage(set);
      return 2;
    case base::FlagOutcome::Kind::Parsed:
      break;
  }
  if (o.version) {
    std::printf("%s %s\n", std::string(base::kProgramName).c_str(), std::string(base::kVersion).c_str());
    return 0;
  }

  // Every error from here on ends the run.
  auto fatal = [](const base::Error& e) { return base::reportFatal(base::kProgramName, e.text()); };
  auto opts = collectOptions(o);
  if (!opts) return fatal(opts.error());
  opts->progress = &std::cerr;
  auto snap = collect::collect(*opts);
  if (!snap) return fatal(snap.error());
  const std::string body = snapshot::marshalJson(*snap);

  if (auto made = base::mkdirAll(o.out, 0755); !made) return fatal(made.error());
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // Another run may have written its snapshot under this name in the same second.
  auto written = base::writeNewFile(
      [&](int n) { return base::joinPath(o.out, snapshotFileName(snap->host, local, n)); }, body);
  if (!written) return fatal(written.error());
  const std::string& path = *written;

  std::fputs(summaryText(*snap, o.noQueryText, path, static_cast<int64_t>(body.size())).c_str(), stdout);
  std::fflush(stdout);
  if (o.upload) {
    if (auto sent = upload::uploadStep(o.server, body, o.yes, o.email, std::cin, std::cout); !sent) {
      return fatal(sent.error());
    }
  } else {
    std::cout << "\nTo get your report, run the same command again with -upload -email dba@example.com, or send this "
                 "file to Kelmora.\n";
  }
  std::cout.flush();
  return 0;
}

}  // namespace cli
