// SPDX-License-Identifier: Apache-2.0
// The HTML view written in pieces, as the program writes its page: the file
// holds the same page as the string form, and no piece holds much of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/file.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/html/html_view.hpp"
#include "support/inspect/snapshot_fixture.hpp"
#include "support/tempdir.hpp"

namespace {

using inspecttest::ok;

// Many databases with flagged rows (findings longer than their cards) and
// one result larger than a piece.
snapshot::Snapshot manyDatabases() {
  snapshot::Snapshot s = inspecttest::primary();
  testsupport::Rows big;
  for (int i = 0; i < 5000; ++i) big.push_back({"public", "t" + std::to_string(i), "8192 bytes", "0"});
  for (int d = 0; d < 300; ++d) {
    auto& db = inspecttest::addDatabase(s, "db" + std::to_string(d));
    testsupport::Rows rows;
    for (int i = 0; i < 20; ++i) rows.push_back({"public", "orders_" + std::to_string(i), "12 MB", "100"});
    (*db.results)["never_analyzed"] = ok({"schema", "table", "size", "modified_rows"}, d == 0 ? big : rows);
  }
  return s;
}

TEST(InspectHtmlPieces, TheFileWrittenInPiecesIsThePage) {
  inspect::Document d = inspecttest::parsed(manyDatabases());
  inspect::Review r = inspect::review(d);
  std::string page = inspect::renderHtml(d, r, "1.0.0");
  ASSERT_GT(page.size(), size_t{1} << 20);

  testsupport::TempDir dir;
  base::AtomicFileWriter out(dir / "page.html");
  size_t pieces = 0, largest = 0;
  inspect::writeHtml(d, r, "1.0.0", [&](std::string_view piece) {
    out.append(piece);
    ++pieces;
    largest = std::max(largest, piece.size());
  });
  ASSERT_TRUE(out.commit());
  auto written = base::readFile(dir / "page.html");
  ASSERT_TRUE(written);
  EXPECT_TRUE(*written == page) << "the file differs from the page (" << written->size() << " and " << page.size()
                                << " bytes)";
  EXPECT_LT(largest, page.size() / 20) << pieces << " pieces";
}

}  // namespace
