// SPDX-License-Identifier: Apache-2.0
#pragma once
// Times as a snapshot writes them, in seconds since 1970 (UTC).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace inspect {

inline constexpr int64_t kSecondsPerDay = 86400;

// Growth over less than an hour is too short to project from: the comparison
// of two snapshots and a server's history alike.
inline constexpr int64_t kProjectionMinSeconds = 3600;

// "2025-03-14T09:26:53Z" (the snapshot's own time), "2025-03-14 09:26:53.123+01"
// or "+05:30" (a timestamptz as the server prints it), "2025-03-14 09:26:53"
// (taken as UTC), and "2025-03-14" (its midnight, UTC). Nothing for any other text.
std::optional<int64_t> parseTimestamp(std::string_view text);

// An interval as the server prints one to the second: "00:42:10",
// "1 day 02:03:04", "12 days 00:00:01"; in seconds. Nothing for any other
// text (months and fractions included: the checks print neither).
std::optional<int64_t> parseIntervalSeconds(std::string_view text);

// The day of a time, "2025-03-14" (UTC).
std::string dateOf(int64_t seconds);

}  // namespace inspect
