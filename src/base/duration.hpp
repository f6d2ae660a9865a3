// SPDX-License-Identifier: Apache-2.0
#pragma once
// Durations as signed 64-bit counts of nanoseconds, in the text form used on
// the command line: "90s", "1.5m", "2m30s", "-1h", "0".
#include <chrono>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace base {

using Duration = std::chrono::nanoseconds;

// The longest unit a duration may be written in: hours, or days too (d,
// 24 h) where ages and windows run to days.
enum class LongestUnit { Hour, Day };

// An optional sign, then one or more "number unit" pairs; the number has at
// least one digit and an optional fraction (".5s", "1.s"); units are ns, us,
// µs (micro sign or Greek mu), ms, s, m, h, and d up to LongestUnit::Day.
// Only "0" may omit the unit. Totals beyond the 64-bit range are errors.
Expected<Duration> parseDuration(std::string_view s, LongestUnit longest = LongestUnit::Hour);

// "0s", "1.5s", "90ms", "1m0s", "2h0m0s", "-3µs".
std::string formatDuration(Duration d);

}  // namespace base
