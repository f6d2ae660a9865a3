// SPDX-License-Identifier: Apache-2.0
#include "base/gzip.hpp"

#include <gtest/gtest.h>

#include <random>

#include "support/gunzip.hpp"

namespace {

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

}  // namespace
