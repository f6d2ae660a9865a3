// SPDX-License-Identifier: Apache-2.0
#include "base/duration.hpp"

#include <cstdint>
#include <map>

#include "base/quote.hpp"

namespace base {
namespace {

constexpr uint64_t kLimit = uint64_t{1} << 63;  // magnitude of the most negative value

const std::map<std::string_view, uint64_t>& units() {
  static const std::map<std::string_view, uint64_t> m = {
      {"ns", 1},
      {"us", 1000},
      {"\u00b5s", 1000},
      {"\u03bcs", 1000},
      {"ms", 1000000},
      {"s", 1000000000},
      {"m", uint64_t{60} * 1000000000},
      {"h", uint64_t{3600} * 1000000000},
  };
  return m;
}

constexpr uint64_t kDay = uint64_t{86400} * 1000000000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading digits of s as an integer; false when they exceed kLimit.
bool leadingInt(std::string_view& s, uint64_t& v) {
  v = 0;
  while (!s.empty() && isDigit(s[0])) {
    if (v > kLimit / 10) return false;
    v = v * 10 + static_cast<uint64_t>(s[0] - '0');
    if (v > kLimit) return false;
    s.remove_prefix(1);
  }
  return true;
}

// The leading digits of a fraction: as many as fit, with their scale.
void leadingFraction(std::string_view& s, uint64_t& f, double& scale) {
  f = 0;
  scale = 1;
  bool overflow = false;
  while (!s.empty() && isDigit(s[0])) {
    uint64_t d = static_cast<uint64_t>(s[0] - '0');
    s.remove_prefix(1);
    if (overflow) continue;
    if (f > (kLimit - 1) / 10 || f * 10 + d > kLimit) {
      overflow = true;
      continue;
    }
    f = f * 10 + d;
    scale *= 10;
  }
}

}  // namespace

Expected<Duration> parseDuration(std::string_view text, LongestUnit longest) {
  auto invalid = [&](const char* what) { return fail(std::string(what) + " " + quote(text)); };
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration{0};
  if (s.empty()) return invalid("invalid duration");
  uint64_t total = 0;
  while (!s.empty()) {
    if (s[0] != '.' && !isDigit(s[0])) return invalid("invalid duration");
    std::size_t before = s.size();
    uint64_t v;
    if (!leadingInt(s, v)) return invalid("invalid duration");
    bool pre = s.size() != before;
    bool post = false;
    uint64_t f = 0;
    double scale = 1;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      before = s.size();
      leadingFraction(s, f, scale);
      post = s.size() != before;
    }
    if (!pre && !post) return invalid("invalid duration");
    std::size_t i = 0;
    while (i < s.size() && s[i] != '.' && !isDigit(s[i])) ++i;
    if (i == 0) return invalid("missing unit in duration");
    std::string_view name = s.substr(0, i);
    auto unit = units().find(name);
    bool day = longest == LongestUnit::Day && name == "d";
    if (unit == units().end() && !day) return invalid("unknown unit in duration");
    s.remove_prefix(i);
    uint64_t u = day ? kDay : unit->second;
    if (v > kLimit / u) return invalid("invalid duration");
    v *= u;
    if (f > 0) {
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(u) / scale));
      if (v > kLimit) return invalid("invalid duration");
    }
    total += v;
    if (total > kLimit) return invalid("invalid duration");
  }
  if (neg) return Duration{static_cast<int64_t>(0 - total)};
  if (total > kLimit - 1) return invalid("invalid duration");
  return Duration{static_cast<int64_t>(total)};
}

namespace {

// Puts the fraction of v / 10^prec (".5", without trailing zeros; nothing
// when it is zero) in front of tail and returns the integer part.
uint64_t fracInto(std::string& tail, uint64_t v, int prec) {
  std::string digits;
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    int digit = static_cast<int>(v % 10);
    print = print || digit != 0;
    if (print) digits.insert(digits.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  if (print) tail.insert(0, "." + digits);
  return v;
}

}  // namespace

std::string formatDuration(Duration d) {
  int64_t n = d.count();
  bool neg = n < 0;
  uint64_t u = neg ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string out;
  if (u < 1000000000) {
    if (u == 0) return "0s";
    int prec;
    std::string unit;
    if (u < 1000) {
      prec = 0, unit = "ns";
    } else if (u < 1000000) {
      prec = 3, unit = "\u00b5s";
    } else {
      prec = 6, unit = "ms";
    }
    out = unit;
    u = fracInto(out, u, prec);
    out.insert(0, std::to_string(u));
  } else {
    out = "s";
    u = fracInto(out, u, 9);
    out.insert(0, std::to_string(u % 60));
    u /= 60;
    if (u > 0) {
      out.insert(0, std::to_string(u % 60) + "m");
      u /= 60;
      if (u > 0) out.insert(0, std::to_string(u) + "h");
    }
  }
  if (neg) out.insert(0, "-");
  return out;
}

}  // namespace base
