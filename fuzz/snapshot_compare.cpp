// SPDX-License-Identifier: Apache-2.0
// The comparison of two snapshot files, each as written or compressed with
// gzip: the input is the two files, split at its first NUL byte (which no
// JSON text holds). Checks:
// - no rate or count over the interval is negative, whatever the counters
//   of the files do (a counter that went back is a reset, never a rate);
// - both views of the comparison, forced whatever servers the files name,
//   hold valid UTF-8: the terminal view no control character but the line
//   feed, the HTML view no script.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inspect/compare/compare.hpp"
#include "inspect/html/compare_html.hpp"
#include "inspect/terminal/compare_terminal.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/read/snapshot_file.hpp"
#include "view_checks.hpp"

namespace {

std::optional<inspect::Summary> summaryOf(std::string_view bytes, const std::string& name) {
  auto doc = inspect::readSnapshotBytes(bytes, name);
  if (!doc) return std::nullopt;
  return inspect::summarize(*doc, inspect::review(*doc), name);
}

void checkNotNegative(std::optional<double> v, std::string_view what) {
  if (v && *v < 0) fuzz::failView("negative figure", what);
}

void checkFigures(const inspect::Comparison& c) {
  for (const inspect::DatabaseRates& r : c.rates) {
    for (auto v : {r.commitsPerSecond, r.rollbacksPerSecond, r.rollbackShare, r.deadlocksPerHour, r.tempFilesPerHour,
                   r.tempBytesPerHour, r.hitRatio}) {
      checkNotNegative(v, r.database);
    }
    if (r.deadlocks) checkNotNegative(static_cast<double>(*r.deadlocks), r.database);
  }
  if (c.checkpoints) {
    for (auto v : {c.checkpoints->timed, c.checkpoints->requested}) {
      if (v) checkNotNegative(static_cast<double>(*v), "checkpoints");
    }
  }
  if (c.archive) {
    for (auto v : {c.archive->archived, c.archive->failed}) {
      if (v) checkNotNegative(static_cast<double>(*v), "archiver");
    }
  }
  for (const inspect::StatementChange& s : c.statements) {
    checkNotNegative(static_cast<double>(s.calls), s.query);
    checkNotNegative(s.totalMs, s.query);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  auto older = summaryOf(input.substr(0, split), "older.json");
  auto newer = summaryOf(input.substr(split + 1), "newer.json");
  if (!older || !newer) return 0;
  auto c = inspect::compare(*older, *newer, /*force=*/true);
  if (!c) return 0;
  checkFigures(*c);
  fuzz::checkTerminalView(inspect::renderComparisonTerminal(*c, /*color=*/false));
  fuzz::checkHtmlView(inspect::renderComparisonHtml(*c, "0"));
  return 0;
}
