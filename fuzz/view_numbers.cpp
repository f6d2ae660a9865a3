// SPDX-License-Identifier: Apache-2.0
// The arithmetic of the inspector's views on any int64 a file may hold: the
// input is read as int64 values (eight bytes each, little-endian). Checks:
// - remainderOf is never below 0 nor wraps: where it is neither 0 nor the
//   largest int64 it adds back up to the whole exactly, where it is 0 the
//   parts are at least the whole, where it is the largest they leave at
//   least that much;
// - difference is a - b exactly, or absent only where a - b leaves int64;
// - groupDigits is the decimal number with its digits grouped by three;
// - formatBytes of a count reads back, as a size, within rounding of it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "inspect/text/numbers.hpp"

namespace {

__extension__ using Wide = __int128;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

[[noreturn]] void fail(const char* what, int64_t a, int64_t b) {
  std::fprintf(stderr, "%s: %lld, %lld\n", what, static_cast<long long>(a), static_cast<long long>(b));
  std::abort();
}

void checkRemainder(int64_t whole, int64_t a, int64_t b, int64_t c) {
  int64_t rest = inspect::remainderOf(whole, {a, b, c});
  Wide parts = Wide(a) + b + c;
  bool right = rest == 0       ? parts >= whole
               : rest == kMax ? Wide(whole) - parts >= kMax
                              : rest > 0 && Wide(rest) + parts == whole;
  if (!right) fail("remainderOf", whole, rest);
}

void checkDifference(int64_t a, int64_t b) {
  auto d = inspect::difference(a, b);
  Wide exact = Wide(a) - b;
  bool fits = exact >= std::numeric_limits<int64_t>::min() && exact <= kMax;
  if (d.has_value() != fits || (d && *d != exact)) fail("difference", a, b);
}

void checkGrouped(int64_t n) {
  std::string grouped = inspect::groupDigits(n), digits;
  size_t first = n < 0 ? 1 : 0;
  for (size_t i = first; i < grouped.size(); ++i) {
    bool comma = (grouped.size() - i) % 4 == 0;
    if ((grouped[i] == ',') != comma) fail("groupDigits puts a comma out of place", n, 0);
    if (!comma) digits += grouped[i];
  }
  if ((n < 0 ? "-" : "") + digits != std::to_string(n)) fail("groupDigits", n, 0);
}

void checkBytes(int64_t n) {
  std::string text = inspect::formatBytes(n);
  if (n == 1 || n == -1) {
    if (text != std::to_string(n) + " byte") fail("formatBytes of one byte", n, 0);
    return;
  }
  // Units of 1024, shown with at least two significant digits: within 5 %.
  // Sizes read back in the units the server writes, which end at PB.
  auto back = inspect::parsePrettySize(text);
  if (!back) {
    if (!text.ends_with(" EB")) fail("formatBytes does not read back", n, 0);
    return;
  }
  double error = std::fabs(static_cast<double>(*back) - static_cast<double>(n));
  if (error > std::fabs(static_cast<double>(n)) * 0.05) fail("formatBytes reads back as another size", n, *back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int64_t> v(4);
  for (size_t i = 0; i < v.size() && (i + 1) * 8 <= size; ++i) std::memcpy(&v[i], data + i * 8, 8);
  checkRemainder(v[0], v[1], v[2], v[3]);
  checkDifference(v[0], v[1]);
  checkGrouped(v[0]);
  checkBytes(v[0]);
  return 0;
}
