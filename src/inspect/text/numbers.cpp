// SPDX-License-Identifier: Apache-2.0
#include "inspect/text/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/number.hpp"

namespace inspect {

std::optional<double> parseNumber(std::string_view s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int64_t> parsePrettySize(std::string_view s) {
  if (auto n = base::parseInt64(s)) return n;
  size_t space = s.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto n = parseNumber(s.substr(0, space));
  if (!n) return std::nullopt;
  static constexpr struct {
    std::string_view unit;
    int shift;
  } kUnits[] = {{"bytes", 0}, {"kB", 10}, {"MB", 20}, {"GB", 30}, {"TB", 40}, {"PB", 50}};
  for (const auto& u : kUnits) {
    if (s.substr(space + 1) == u.unit) {
      double bytes = std::ldexp(*n, u.shift);
      if (std::fabs(bytes) >= 9.2e18) return std::nullopt;
      return static_cast<int64_t>(bytes);
    }
  }
  return std::nullopt;
}

std::optional<int64_t> integerTypeMax(std::string_view type) {
  if (type == "smallint") return INT16_MAX;
  if (type == "integer") return INT32_MAX;
  if (type == "bigint") return INT64_MAX;
  return std::nullopt;
}

int64_t remainderOf(int64_t whole, std::initializer_list<int64_t> parts) {
  // Exact for any handful of int64 parts.
  __extension__ using Wide = __int128;
  Wide rest = whole;
  for (int64_t p : parts) rest -= p;
  return rest < 0 ? 0 : static_cast<int64_t>(std::min<Wide>(rest, std::numeric_limits<int64_t>::max()));
}

std::optional<int64_t> difference(int64_t a, int64_t b) {
  int64_t d = 0;
  if (__builtin_sub_overflow(a, b, &d)) return std::nullopt;
  return d;
}

std::string groupDigits(int64_t n) {
  std::string digits = std::to_string(n);
  size_t first = n < 0 ? 1 : 0;
  for (size_t i = digits.size(); i > first + 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

std::string formatBytes(int64_t n) {
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  if (n > -1024 && n < 1024) return std::to_string(n) + (n == 1 || n == -1 ? " byte" : " bytes");
  double v = static_cast<double>(n);
  size_t unit = 0;
  for (v /= 1024; std::fabs(v) >= 1023.95 && unit + 1 < std::size(kUnits); ++unit) v /= 1024;
  char buf[32];
  std::snprintf(buf, sizeof buf, std::fabs(v) < 9.95 ? "%.1f %s" : "%.0f %s", v, kUnits[unit]);
  return buf;
}

std::optional<ReadableCell> readableCell(std::string_view column, std::string_view value) {
  bool bytes = column == "bytes" || column.ends_with("_bytes");
  bool seconds = column == "up" || column.ends_with("_s");
  if (!bytes && !seconds) return std::nullopt;
  auto n = base::parseInt64(value);
  if (!n) return std::nullopt;
  if (bytes) return ReadableCell{formatBytes(*n), "bytes"};
  return ReadableCell{groupDigits(*n) + " s", "seconds"};
}

std::string formatPercent(double share) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", share * 100);
  return buf;
}

std::string plural(size_t n, std::string_view one, std::string_view many) {
  return groupDigits(static_cast<int64_t>(n)) + " " + std::string(n == 1 ? one : many);
}

int64_t heldToInt64(double v) { return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18)); }

}  // namespace inspect
