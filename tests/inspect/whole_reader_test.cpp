// SPDX-License-Identifier: Apache-2.0
// The whole-text reader of small files beside the streaming reader: what it
// takes it reads exactly as the stream does, and what it leaves the stream
// reads or refuses as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/gzip.hpp"
#include "inspect/read/reader.hpp"
#include "inspect/read/snapshot_file.hpp"
#include "inspect/read/whole_reader.hpp"
#include "support/inspect/document_text.hpp"
#include "support/tempdir.hpp"

namespace whole_reader_test {

std::string demo() {
  std::ifstream f(std::string(OSTREL_SOURCE_DIR) + "/tests/inspect/fixtures/demo.json");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The demo with its first `from` replaced by `to`.
std::string edited(std::string_view from, std::string_view to) {
  std::string text = demo();
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

std::string nested(int levels) {
  return std::string(static_cast<size_t>(levels), '[') + std::string(static_cast<size_t>(levels), ']');
}

TEST(WholeReader, TakesOnlyWhatItReadsAsTheStreamDoes) {
  const std::string head = "{\n \"format\": 1,";
  struct Case {
    const char* name;
    std::string text;
    bool taken;
    inspect::ReadBudget budget = {};
  } cases[] = {
      {"the demo", demo(), true},
      {"rows before columns, columns and rows null, members it does not know",
       edited("\"cluster\": {", "\"x\": {\"y\": [1, 2.5, null, true, \"z\"]}, \"cluster\": {\"a\": {\"result\": {\"rows\": [[\"1\", null]], "
                                "\"cols\": [\"p\", \"q\"], \"more\": {}}}, \"b\": {\"result\": {\"cols\": null, \"rows\": null}},"),
       true},
      {"unknown members nested as deep as the stream allows", edited(head, head + " \"deep\": " + nested(40) + ","), false},
      {"a member given twice", edited(head, head + " \"host\": \"other\","), false},
      {"a format of 1.0", edited("\"format\": 1", "\"format\": 1.0"), false},
      {"a version past int64", edited("\"version_num\": 150018", "\"version_num\": 9223372036854775808"), false},
      {"a control character in a string", edited("\"Demo Shop\"", "\"Demo\tShop\""), false},
      {"bytes that are no UTF-8", edited("\"Demo Shop\"", "\"Demo \xff Shop\""), false},
      {"a check twice", edited("\"cluster\": {", "\"cluster\": {\"archiver\": {},"), false},
      {"a row narrower than its columns", edited("\"cluster\": {", "\"cluster\": {\"a\": {\"result\": {\"cols\": [\"p\", \"q\"], \"rows\": [[\"1\"]]}},"),
       false},
      {"a cell that is a number", edited("\"cluster\": {", "\"cluster\": {\"a\": {\"result\": {\"cols\": [\"p\"], \"rows\": [[1]]}},"), false},
      {"more values than the budget", demo(), false, {.cells = 3}},
      {"something after the document", demo() + " {}", false},
      {"no document", "  ", false},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    auto whole = inspect::parseWholeSnapshot(text, c.budget);
    auto streamed = inspect::parseSnapshot(c.text, c.budget);
    EXPECT_EQ(whole.has_value(), c.taken) << c.name << ": " << (streamed ? "" : streamed.error().text());
    if (whole) {
      ASSERT_TRUE(streamed) << c.name << ": " << streamed.error().text();
      EXPECT_EQ(inspecttest::documentText(*whole), inspecttest::documentText(*streamed)) << c.name;
    }
  }
}

// A file gives the same document, or the same error, whole or as a stream.
TEST(WholeReader, AFileReadsAsItsBytesDo) {
  testsupport::TempDir dir;
  const std::string text = demo();
  const std::string gz = *base::gzip(text);
  std::string large = text;
  large.insert(large.find("\"cluster\""), "\"padding\": \"" + std::string(size_t{2} << 20, 'x') + "\", ");
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain", text},
      {"gzip", gz},
      {"gzip of two streams", *base::gzip(text.substr(0, 100)) + *base::gzip(text.substr(100))},
      {"gzip cut off", gz.substr(0, gz.size() - 5)},
      {"gzip damaged", gz.substr(0, 20) + std::string(8, '\x55') + gz.substr(28)},
      {"plain cut off", text.substr(0, text.size() / 2)},
      {"larger than a whole reading takes", large},
      {"gzip of more text than a whole reading takes", *base::gzip(large)},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "brivane-ostrel-x.json";
    std::ofstream(path, std::ios::binary) << c.bytes;
    auto fromFile = inspect::readSnapshotFile(path);
    auto fromStream = inspect::readSnapshotBytes(c.bytes, path);
    ASSERT_EQ(fromFile.has_value(), fromStream.has_value()) << c.name;
    if (fromFile) {
      EXPECT_EQ(inspecttest::documentText(*fromFile), inspecttest::documentText(*fromStream)) << c.name;
    } else {
      EXPECT_EQ(fromFile.error().text(), fromStream.error().text()) << c.name;
    }
  }
}

}  // namespace whole_reader_test
