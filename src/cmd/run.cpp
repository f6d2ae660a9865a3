#include "cmd/run.hpp"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "base/path.hpp"
#include "cmd/fatal.hpp"
#include "cmd/options.hpp"
#include "cmd/output.hpp"
#include "cmd/settings.hpp"
#include "cmd/upload.hpp"
#include "collect/collect.hpp"
#include "snapshot/snapshot.hpp"

namespace cmd {

int Main(int argc, char** argv) {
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
    std::printf("%s %s\n", kProgram, kVersion);
    return 0;
  }

  auto opts = collectOptions(o);
  if (!opts) fatal(opts.error().text());
  opts->Progress = &std::cerr;
  auto snap = collect::Collect(*opts);
  if (!snap) fatal(snap.error().text());
  const snapshot::Snapshot& s = **snap;
  const std::string body = snapshot::MarshalJSON(s);

  if (auto err = base::mkdirAll(o.out, 0755)) fatal(err->text());
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::string path = base::joinPath(o.out, snapshotFileName(s.Host, local));
  if (auto err = base::writeFileAtomic(path, body)) fatal(err->text());

  std::fputs(summaryText(s, o.noQueryText, path, static_cast<int64_t>(body.size())).c_str(), stdout);
  if (o.upload) {
    std::fflush(stdout);
    uploadStep(o.server, body, o.yes, o.email);
  } else {
    std::puts(
        "\nTo get your report, run the same command again with -upload -email dba@example.com, or send this file "
        "to Kelmora.");
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace cmd
