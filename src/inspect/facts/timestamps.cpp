// SPDX-License-Identifier: Apache-2.0
#include "inspect/facts/timestamps.hpp"

#include <cstdio>
#include <ctime>

namespace inspect {
namespace {

// Reads n digits at s[at]; false when one is not a digit.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<int64_t> parseIntervalSeconds(std::string_view s) {
  int64_t days = 0;
  if (size_t blank = s.find(' '); blank != std::string_view::npos) {
    std::string_view count = s.substr(0, blank), rest = s.substr(blank + 1);
    if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    for (char c : count) days = days * 10 + (c - '0');
    if (rest.starts_with("days ")) {
      s = rest.substr(5);
    } else if (rest.starts_with("day ")) {
      s = rest.substr(4);
    } else {
      return std::nullopt;
    }
  }
  int hours, minutes, seconds;
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 6 || s.size() != colon + 6 || s[colon + 3] != ':') return std::nullopt;
  if (!digits(s, 0, colon, hours) || !digits(s, colon + 1, 2, minutes) || !digits(s, colon + 4, 2, seconds) ||
      minutes > 59 || seconds > 59) {
    return std::nullopt;
  }
  return days * kSecondsPerDay + int64_t{hours} * 3600 + minutes * 60 + seconds;
}

std::optional<int64_t> parseTimestamp(std::string_view s) {
  std::tm tm{};
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!digits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  size_t at = 10;
  int offset = 0;  // seconds east of UTC
  if (at < s.size()) {
    if ((s[at] != 'T' && s[at] != ' ') || !digits(s, at + 1, 2, hour) || s.size() < at + 9 || s[at + 3] != ':' ||
        !digits(s, at + 4, 2, minute) || s[at + 6] != ':' || !digits(s, at + 7, 2, second) || hour > 23 ||
        minute > 59 || second > 60) {
      return std::nullopt;
    }
    at += 9;
    if (at < s.size() && s[at] == '.') {
      for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9';) ++at;
    }
    if (at < s.size() && s[at] == 'Z') {
      ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
      int sign = s[at] == '-' ? -1 : 1, oh = 0, om = 0;
      if (!digits(s, at + 1, 2, oh)) return std::nullopt;
      at += 3;
      if (at < s.size() && s[at] == ':') {
        if (!digits(s, at + 1, 2, om)) return std::nullopt;
        at += 3;
      }
      offset = sign * (oh * 3600 + om * 60);
    }
    if (at != s.size()) return std::nullopt;
  }
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<int64_t>(::timegm(&tm)) - offset;
}

std::string dateOf(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buffer[40];  // room for any int the compiler cannot rule out
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", (tm.tm_year + 1900) % 10000, tm.tm_mon + 1, tm.tm_mday);
  return buffer;
}

}  // namespace inspect
