// SPDX-License-Identifier: Apache-2.0
#include "base/gzip.hpp"

#include <gtest/gtest.h>

#include <random>

#include "base/gunzip.hpp"
#include "support/byte_pieces.hpp"
#include "support/gunzip.hpp"

namespace {

using testsupport::BytePieces;
using testsupport::drain;

std::string noise(std::size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(Gzip, OneStreamWithEmptyHeaderHoldingExactlyTheBytes) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short text", "{\n \"collector\": \"brivane-ostrel/1.0.0\"\n}"},
      // Larger than the compressor's output chunk even after compression.
      {"incompressible", noise(300'000)},
      {"repetitive", std::string(3 << 20, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto gz = base::gzip(c.bytes);
    ASSERT_TRUE(gz.has_value());
    ASSERT_GE(gz->size(), 10u);
    // ID1 ID2 CM=deflate, FLG=0 (no name, comment or extra), MTIME=0.
    EXPECT_EQ(gz->substr(0, 8), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
    EXPECT_EQ(testsupport::gunzip(*gz), c.bytes);
  }
}

std::string gz(std::string_view bytes) {
  auto z = base::gzip(bytes);
  if (!z) throw std::runtime_error(z.error().text());
  return *z;
}

// Whatever the pieces the compressed bytes come in, the same bytes come out.
TEST(Gunzip, InflatesWhatGzipWroteInPiecesOfAnySize) {
  const std::string repetitive(3 << 20, 'a');  // inflates to many output pieces
  const std::string cases[] = {"", "{\"format\": 1}", noise(300'000), repetitive};
  for (const std::string& bytes : cases) {
    std::string z = gz(bytes);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 16, z.size()}) {
      SCOPED_TRACE(std::to_string(bytes.size()) + " bytes in pieces of " + std::to_string(piece));
      BytePieces in(z, piece);
      base::GunzipSource out(in);
      EXPECT_EQ(drain(out), bytes);
      EXPECT_FALSE(out.error());
    }
  }
  // Streams one after the other are one text, as gzip itself reads them.
  const std::string twice = gz("first ") + gz("second");
  BytePieces pieces(twice, 5);
  base::GunzipSource out(pieces);
  EXPECT_EQ(drain(out), "first second");
  EXPECT_FALSE(out.error());
}

TEST(Gunzip, AStreamCutOffOrDamagedIsAnError) {
  const std::string text = noise(50'000) + std::string(50'000, 'x');
  const std::string z = gz(text);
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;  // its start, when it ends in ": "
    bool cut = false;   // what came out is the start of the text
  };
  std::string flipped = z;
  flipped[z.size() / 2] = static_cast<char>(flipped[z.size() / 2] ^ 0x55);
  std::string badSum = z;
  badSum[z.size() - 6] = static_cast<char>(badSum[z.size() - 6] ^ 1);  // the CRC-32 of the trailer
  const Case cases[] = {
      {"cut in the header", z.substr(0, 5), "cut off: the gzip stream ends early", true},
      {"cut in the data", z.substr(0, z.size() / 2), "cut off: the gzip stream ends early", true},
      // All the text came out, but the trailer that vouches for it did not.
      {"cut in the trailer", z.substr(0, z.size() - 3), "cut off: the gzip stream ends early", true},
      {"damaged data", flipped, "invalid gzip data: "},
      {"wrong check sum", badSum, "invalid gzip data: incorrect data check"},
      {"not gzip after the stream", z + "trailing text", "invalid gzip data: incorrect header check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BytePieces in(c.bytes, 4096);
    base::GunzipSource out(in);
    std::string inflated = drain(out);
    ASSERT_TRUE(out.error());
    EXPECT_TRUE(c.error.ends_with(": ") ? out.error()->text().starts_with(c.error) : out.error()->text() == c.error)
        << out.error()->text();
    if (c.cut) {
      EXPECT_TRUE(text.starts_with(inflated));
    }
    EXPECT_TRUE(out.next().empty());  // and stays ended
  }
}

}  // namespace
