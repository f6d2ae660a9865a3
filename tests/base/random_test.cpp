// SPDX-License-Identifier: Apache-2.0
#include "base/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

bool allZero(std::span<const unsigned char> b) {
  return std::all_of(b.begin(), b.end(), [](unsigned char c) { return c == 0; });
}

// The kernel hands out at most 32 MiB - 1 at a time: a larger request is
// filled by more calls, to its last byte.
TEST(RandomBytes, FillsPastOneCallsLimit) {
  std::vector<unsigned char> big((32 << 20) + 4096);
  ASSERT_TRUE(base::randomBytes(big));
  EXPECT_FALSE(allZero(std::span(big).last(4096)));
}

TEST(RandomBytes, TwoDrawsDiffer) {
  unsigned char a[18] = {}, b[18] = {};
  ASSERT_TRUE(base::randomBytes(a));
  ASSERT_TRUE(base::randomBytes(b));
  EXPECT_FALSE(std::equal(std::begin(a), std::end(a), std::begin(b)));
}

}  // namespace
