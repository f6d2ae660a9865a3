// SPDX-License-Identifier: Apache-2.0
// The documents for scripts written in pieces, as the program writes them:
// the pieces join into a whole document, none holds much of it, writing
// holds little beside the snapshot and its review, and the program's file
// and standard output carry the document the writer makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "base/json_writer.hpp"
#include "base/program.hpp"
#include "inspect/compare/compare.hpp"
#include "inspect/machine/compare_json.hpp"
#include "inspect/machine/fleet_json.hpp"
#include "inspect/machine/json_page.hpp"
#include "inspect/machine/json_report.hpp"
#include "inspect/machine/prometheus_report.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/text/page_out.hpp"
#include "support/heap_watch.hpp"
#include "support/inspect/compare_fixture.hpp"
#include "support/inspect/exec.hpp"
#include "support/inspect/snapshot_fixture.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::ok;

constexpr const char* kGenerator = "brivane-ostrel-inspect 1.0.0";

// Many databases, each with rows that two checks flag (one with a fix, one
// without), its size and its transaction ID age: a findings document of
// some megabytes spread over many rows, metrics with a series a database.
// One table's name is longer than several pieces.
snapshot::Snapshot manyDatabases(const std::string& collectedAt = "2025-03-14T09:26:53Z") {
  snapshot::Snapshot s = inspecttest::primary();
  s.collectedAt = collectedAt;
  testsupport::Rows ages;
  for (int d = 0; d < 1500; ++d) {
    std::string name = "db" + std::to_string(d);
    ages.push_back({name, std::to_string(1000 + d), "1"});
    auto& results = *inspecttest::addDatabase(s, name).results;
    testsupport::Rows tables;
    for (int i = 0; i < 6; ++i) tables.push_back({"public", "orders_\"" + std::to_string(i) + "\"", "2 GB", "900", "1", "1e6"});
    if (d == 0) tables.push_back({"public", std::string(size_t{300} << 10, 'n') + "\u00e9", "2 GB", "900", "1", "1e6"});
    results["seq_scans"] = ok({"schema", "table", "size", "seq_scan", "idx_scan", "avg_rows_per_seq_scan"}, tables);
    results["never_analyzed"] = ok({"schema", "table", "size", "modified_rows"}, {{"public", "events", "12 MB", "100"}});
    results["inv_db"] = ok({"size", "enc", "coll", "reset"}, {{std::to_string(d + 1) + " MB", "UTF8", "C", ""}});
  }
  s.cluster["wraparound"] = ok({"datname", "xid_age", "mxid_age"}, ages);
  return s;
}

struct Written {
  std::string joined;
  size_t pieces = 0, largest = 0;
};

Written inPieces(const std::function<void(const inspect::PageSink&)>& write) {
  Written w;
  write([&](std::string_view piece) {
    w.joined += piece;
    ++w.pieces;
    w.largest = std::max(w.largest, piece.size());
  });
  return w;
}

using Sink = const inspect::PageSink&;
using Write = std::function<void(Sink)>;

// What the documents are made of: the snapshot and its review, a week
// later for a comparison, and a fleet of three servers of that snapshot
// (repeats for the metrics to name).
struct Subjects {
  const inspect::Document d = inspecttest::parsed(manyDatabases());
  const inspect::Review r = inspect::review(d);
  const inspect::Document later = inspecttest::parsed(manyDatabases("2025-03-21T09:26:53Z"));
  const inspect::Summary older = inspecttest::summaryOf(d, "old.json"), newer = inspecttest::summaryOf(later, "new.json");
  const inspect::Comparison comparison = inspect::compare(older, newer, false).value();
  inspect::Fleet fleet;
  inspect::FleetStatus status;
  const inspect::WithNewest withNewest = [this](const inspect::FleetSnapshot&, const auto& use) {
    use(d, r);
    return true;
  };

  Subjects() {
    for (const char* label : {"a.json", "b.json", "c.json"}) {
      inspect::ServerHistory& h = fleet.servers.emplace_back();
      h.latest = inspect::fleetSnapshot(inspect::summarize(d, r, label));
      h.points.push_back(h.latest.point);
      ++fleet.snapshots;
    }
    status = inspect::fleetStatus(fleet, 1741944413, 26 * 3600);
  }

  // Every document by name; the JSON ones first.
  std::vector<std::pair<std::string, Write>> writers() const {
    return {
        {"json", [this](Sink sink) { inspect::writeJson(d, r, kGenerator, sink); }},
        {"fleet json", [this](Sink sink) { inspect::writeFleetJson(fleet, status, 0, withNewest, kGenerator, sink); }},
        {"comparison json", [this](Sink sink) { inspect::writeCompareJson(comparison, kGenerator, sink); }},
        {"prometheus", [this](Sink sink) { inspect::writePrometheus(d, r, sink); }},
        {"fleet prometheus", [this](Sink sink) { inspect::writeFleetPrometheus(fleet, status, withNewest, sink); }},
    };
  }
};

// What is wrong with an exposition's families: a second HELP for one, or a
// series away from its HELP (a family split by another); "" for nothing.
std::string splitFamily(const std::string& metrics) {
  std::set<std::string> helped;
  std::string family;
  for (size_t from = 0, to; (to = metrics.find('\n', from)) != std::string::npos; from = to + 1) {
    std::string line = metrics.substr(from, to - from);
    if (line.starts_with("# HELP ")) {
      family = line.substr(7, line.find(' ', 7) - 7);
      if (!helped.insert(family).second) return "a second HELP for " + family;
    } else if (!line.starts_with("#") && !line.starts_with(family + (line[family.size()] == '{' ? "{" : " "))) {
      return "away from its family " + family + ": " + line;
    }
  }
  return "";
}

TEST(InspectMachinePieces, EachDocumentComesInSmallPiecesThatMakeIt) {
  const Subjects subjects;
  // A piece is 64 KiB and the block that passes that mark: a row, a slice of
  // a family or of a long string.
  for (const auto& [name, write] : subjects.writers()) {
    SCOPED_TRACE(name);
    Written w = inPieces(write);
    ASSERT_GT(w.joined.size(), size_t{256} << 10);
    EXPECT_LE(w.largest, size_t{128} << 10) << w.pieces << " pieces";
    EXPECT_TRUE(w.joined.ends_with("\n"));
    if (name.ends_with("json")) {
      EXPECT_TRUE(nlohmann::json::accept(w.joined));
    } else {
      EXPECT_EQ(splitFamily(w.joined), "");
    }
  }
}

// Writing a JSON document holds a few of its pieces beside what it is made
// of (the snapshot and its review, the comparison), never the document.
// (The metrics are small beside the snapshot's figures they are made of.)
TEST(InspectMachinePieces, WritingHoldsAFewPiecesNotTheDocument) {
  const Subjects subjects;
  // The buffer of a piece, the block that passes its mark, and the longest
  // fix script as the review makes it.
  constexpr size_t kHeld = 6 * inspect::kPieceBytes;
  for (const auto& [name, write] : subjects.writers()) {
    if (!name.ends_with("json")) continue;
    SCOPED_TRACE(name);
    size_t bytes = 0, peak = 0;
    {
      testsupport::HeapWatch watch;
      write([&](std::string_view piece) { bytes += piece.size(); });
      peak = watch.peakBytes();
    }
    EXPECT_LT(peak, kHeld) << peak << " bytes held at the peak for " << bytes << " written";
  }
}

// A text longer than several pieces goes on a piece at a time, in order.
TEST(InspectMachinePieces, ALongTextGoesOnAPieceAtATime) {
  std::string text;
  for (int i = 0; text.size() < (size_t{300} << 10); ++i) text += std::to_string(i) + ",";
  Written w = inPieces([&](const inspect::PageSink& sink) {
    inspect::PageOut page(sink);
    page.text() = "head ";
    page.write(text);
    page.text() += "tail";
    page.finish();
  });
  EXPECT_TRUE(w.joined == "head " + text + "tail");
  EXPECT_GE(w.pieces, 4u);
  EXPECT_LE(w.largest, size_t{128} << 10);
}

// A long string escaped in slices of any size is the string escaped whole:
// no cut splits a character, valid or not, nor an escape.
TEST(InspectMachinePieces, AStringInSlicesIsTheStringWhole) {
  const std::string texts[] = {
      "plain ascii",
      "a\"b\\c\n\r\t<a>&amp;" + std::string("\x00\x1f", 2),
      "é€𝄞\U0010FFFF a\u2028b\u2029c \u2027\u202a",
      "stray \x80 lead \xc0\xc1\xf5\xff overlong \xe0\x80\xaf surrogate \xed\xa0\x80 above \xf4\x90\x80\x80",
      "cut off \xe2\x82" "a\xc3 \xf0\x9f\x98é \xe2\x80<",
      std::string(9, '\x80') + "\xf0\x9f\x98\x80\xe2\x80\xa8\xf0\x9f\x98" + std::string(5, '\xbf'),
  };
  for (const std::string& text : texts) {
    std::string whole;
    base::JsonWriter w(whole);
    w.beginArray();
    w.string(text);
    w.endArray();
    for (size_t slice = 0; slice <= text.size() + 1; ++slice) {
      Written written = inPieces([&](const inspect::PageSink& sink) {
        inspect::JsonPage page(sink);
        page.w().beginArray();
        page.string(text, slice);
        page.w().endArray();
        page.finish();
      });
      EXPECT_EQ(written.joined, whole + "\n") << testing::PrintToString(text) << " in slices of " << slice;
    }
  }
}

// The program's file of -o and its standard output hold the document the
// writer makes, every piece of it.
TEST(InspectMachinePieces, TheProgramWritesEveryPieceToTheFileAndToStandardOutput) {
  testsupport::TempDir dir;
  const snapshot::Snapshot s = manyDatabases();
  ASSERT_TRUE(base::writeFileAtomic(dir / "many.json", snapshot::marshalJson(s)));
  const inspect::Document d = inspecttest::parsed(s);
  const inspect::Review r = inspect::review(d);
  const std::string generator = "brivane-ostrel-inspect " + std::string(base::kVersion);
  const std::vector<std::string> env = {"HOME=" + dir.path()};
  for (const auto& [format, expected] : {std::pair{"json", inspect::renderJson(d, r, generator)},
                                         std::pair{"prometheus", inspect::renderPrometheus(d, r)}}) {
    SCOPED_TRACE(format);
    auto out = inspecttest::inspectIn(dir.path(), {"-format", format, "many.json"}, env);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(out.out == expected) << out.out.size() << " bytes on standard output, " << expected.size() << " made";
    auto file = inspecttest::inspectIn(dir.path(), {"-format", format, "-o", "out", "many.json"}, env);
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_TRUE(base::readFile(dir / "out").value() == expected);
  }
}

}  // namespace
