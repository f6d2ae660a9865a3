// SPDX-License-Identifier: Apache-2.0
// The snapshot reader's budget, over plain and gzip text: the input is eight
// bytes that set a small budget, then a snapshot file. The text is read
// plain, compressed with gzip, and in pieces of a size the input chooses, all
// under that budget, and plain under the real one. Checks:
// - the three reads under one budget end alike: the same document, or the
//   same error (no piece boundary, and no inflating, changes what is read);
// - a document read under the small budget keeps within it, and is the one
//   the real budget reads (a budget decides whether, never what);
// - a refusal that is no budget's is the real budget's refusal too, and a
//   refusal for the size of the text comes of a text of that size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/gzip.hpp"
#include "inspect/read/reader.hpp"
#include "inspect/read/snapshot_file.hpp"
#include "support/byte_pieces.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(std::min<size_t>(detail.size(), 2000)), detail.data());
  std::abort();
}

// What a document holds, as one text to compare.
std::string fingerprint(const inspect::Document& d) {
  std::string out = d.collectedAt + "|" + d.host + "|" + std::to_string(d.meta.versionNum) + "\n";
  auto results = [&](const inspect::CheckResults& rs) {
    for (const inspect::CheckResult& r : rs) {
      out += r.name + (r.error ? " error " + r.error->code + " " + r.error->message : "");
      if (r.table) {
        out += " " + std::to_string(r.table->columns().size()) + "x" + std::to_string(r.table->rowCount());
        for (size_t row = 0; row < r.table->rowCount(); ++row) {
          for (size_t col = 0; col < r.table->columns().size(); ++col) {
            auto v = r.table->cell(row, col);
            out += v ? "[" + std::string(*v) + "]" : "~";
          }
        }
      }
      out += "\n";
    }
  };
  results(d.cluster);
  for (const inspect::DatabaseSection& db : d.databases) {
    out += "db " + db.name + (db.connectError ? " error " + *db.connectError : "") + "\n";
    results(db.results);
  }
  return out;
}

void keptWithin(const inspect::Document& d, const inspect::ReadBudget& b) {
  size_t checks = d.cluster.size(), cells = 0;
  auto count = [&](const inspect::CheckResults& rs) {
    for (const inspect::CheckResult& r : rs) {
      if (!r.table) continue;
      size_t n = r.table->columns().size() * r.table->rowCount();
      if (n > b.tableCells) fail("a result past the budget", r.name);
      cells += n;
    }
  };
  count(d.cluster);
  for (const inspect::DatabaseSection& db : d.databases) {
    checks += db.results.size();
    count(db.results);
  }
  if (d.databases.size() > b.databases) fail("databases past the budget", std::to_string(d.databases.size()));
  if (checks > b.checks) fail("checks past the budget", std::to_string(checks));
  if (cells > b.cells) fail("values past the budget", std::to_string(cells));
}

bool budgetRefusal(const std::string& error) {
  for (std::string_view end : {", more than a snapshot holds", ", more than a check returns", ", more than this program reads"}) {
    if (error.ends_with(end)) return true;
  }
  return false;
}

std::string outcome(const base::Expected<inspect::Document>& d) { return d ? fingerprint(*d) : "error: " + d.error().text(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  inspect::ReadBudget small;
  small.jsonBytes = 64 + size_t{data[0]} * 16;
  small.token = 1 + size_t{data[1]};
  small.key = 1 + data[2] % 64;
  small.cells = data[3];
  small.tableCells = data[4] % 32;
  small.checks = data[5] % 16;
  small.databases = data[6] % 16;
  small.columnNames = data[7] % 64;
  const size_t step = 1 + (data[0] ^ data[7]) % 97;
  std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);
  if (text.starts_with('\x1f')) return 0;  // read as gzip itself, not as text

  auto plain = inspect::readSnapshotBytes(text, "f.json", small);
  auto compressed = base::gzip(text);
  if (!compressed) fail("gzip", compressed.error().text());
  auto inflated = inspect::readSnapshotBytes(*compressed, "f.json", small);
  testsupport::BytePieces chopped(text, step);
  auto pieces = inspect::parseSnapshot(chopped, small);
  const std::string seen = outcome(plain);
  if (outcome(inflated) != seen) fail("inflated text read otherwise", outcome(inflated) + "\nplain: " + seen);
  // parseSnapshot's errors do not name the file.
  std::string inPieces = pieces ? fingerprint(*pieces) : "error: f.json: " + pieces.error().text();
  if (inPieces != seen) fail("text in pieces read otherwise", inPieces + "\nwhole: " + seen);

  auto real = inspect::readSnapshotBytes(text, "f.json");
  if (plain) {
    keptWithin(*plain, small);
    if (outcome(real) != seen) fail("the real budget reads otherwise", outcome(real) + "\nsmall: " + seen);
  } else if (!budgetRefusal(plain.error().text())) {
    if (outcome(real) != seen) fail("a refusal the real budget does not share", outcome(real) + "\nsmall: " + seen);
  } else if (plain.error().text().find(" of JSON, ") != std::string::npos && text.size() <= small.jsonBytes) {
    fail("refused for a size the text does not have", plain.error().text());
  }
  return 0;
}
