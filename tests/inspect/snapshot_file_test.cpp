// SPDX-License-Identifier: Apache-2.0
// Snapshot files read as a stream: in pieces as at once, compressed with
// gzip as written, and every way a file can end early is an error.
#include "inspect/read/snapshot_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/gzip.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/read/reader.hpp"
#include "support/inspect/snapshot_fixture.hpp"
#include "inspect/terminal/terminal_view.hpp"
#include "support/byte_pieces.hpp"
#include "support/tempdir.hpp"

namespace {

const std::string kDemo = std::string(OSTREL_SOURCE_DIR) + "/tests/inspect/fixtures/demo.json";

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string gz(std::string_view bytes) { return *base::gzip(bytes); }

// What the terminal shows of a document: equal views, equal documents.
std::string viewOf(const inspect::Document& d) { return inspect::renderTerminal(d, inspect::review(d), false); }

TEST(SnapshotFile, PiecesOfAnySizeReadAsTheWhole) {
  const std::string json = fileText(kDemo);
  const std::string whole = viewOf(*inspect::parseSnapshot(json));
  for (size_t piece : {size_t{1}, size_t{5}, size_t{4096}}) {
    testsupport::BytePieces text(json, piece);
    auto d = inspect::parseSnapshot(text);
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(viewOf(*d), whole) << piece;
  }
  // And a text cut anywhere is cut off in pieces as it is whole, with the
  // same message.
  for (size_t n = 1; n < 2000; n += 97) {
    std::string_view cut = std::string_view(json).substr(0, n);
    testsupport::BytePieces text(cut, 3);
    auto d = inspect::parseSnapshot(text);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().text(), inspect::parseSnapshot(cut).error().text()) << n;
  }
  testsupport::BytePieces blank(" \n\t\r\n   ", 2);
  EXPECT_EQ(inspect::parseSnapshot(blank).error().text(), "empty file, not a snapshot");
}

TEST(SnapshotFile, GzipIsToldByItsFirstByteWhateverTheName) {
  const std::string json = fileText(kDemo);
  testsupport::TempDir dir;
  std::ofstream(dir / "plain.json", std::ios::binary) << json;
  std::ofstream(dir / "packed.json.gz", std::ios::binary) << gz(json);
  std::ofstream(dir / "misnamed.json", std::ios::binary) << gz(json);
  const std::string want = viewOf(*inspect::readSnapshotFile(dir / "plain.json"));
  for (const char* name : {"packed.json.gz", "misnamed.json"}) {
    auto d = inspect::readSnapshotFile(dir / name);
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(viewOf(*d), want) << name;
  }
}

TEST(SnapshotFile, ErrorsNameTheFileAndWhatEndedIt) {
  const std::string json = fileText(kDemo), z = gz(json);
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;  // its start
  };
  const Case cases[] = {
      {"cut.json.gz", z.substr(0, z.size() / 2), "cut.json.gz: cut off: the gzip stream ends early"},
      // The text is whole, but the stream's check of it is missing.
      {"trailer.json.gz", z.substr(0, z.size() - 4), "trailer.json.gz: cut off: the gzip stream ends early"},
      {"text.json.gz", gz(json.substr(0, json.size() / 2)), "text.json.gz: cut off: parse error at "},
      {"bomb.json.gz", gz(std::string(8 << 20, ' ')), "bomb.json.gz: empty file, not a snapshot"},
      {"noise.json.gz", "\x1f\x8b not really", "noise.json.gz: invalid gzip data: "},
      {"empty.json", "", "empty.json: empty file, not a snapshot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = inspect::readSnapshotBytes(c.bytes, c.name);
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().text().starts_with(c.error)) << d.error().text();
  }
  EXPECT_EQ(inspect::readSnapshotFile("/nonexistent/x.json").error().text(),
            "open /nonexistent/x.json: no such file or directory");
}

}  // namespace
