// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading and writing the numbers that result cells hold as text.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace inspect {

// A decimal number as the server writes numerics ("12", "-3.5", "75.0").
std::optional<double> parseNumber(std::string_view s);
// The byte count of a size as pg_size_pretty writes it ("8192 bytes",
// "45 kB", "12 MB"; 1024-based units), or of a plain integer.
std::optional<int64_t> parsePrettySize(std::string_view s);

// The largest value of PostgreSQL's integer type of that name ("smallint",
// "integer", "bigint"); nullopt for any other type.
std::optional<int64_t> integerTypeMax(std::string_view type);
// The arithmetic of the views. A file may hold any int64, so none of it may
// wrap: what is left of whole once its parts are taken away, never below 0
// nor above the largest int64; a - b, or nullopt where that leaves int64.
int64_t remainderOf(int64_t whole, std::initializer_list<int64_t> parts);
std::optional<int64_t> difference(int64_t a, int64_t b);

// 1234567 -> "1,234,567".
std::string groupDigits(int64_t n);
// A measured figure as a whole number, held within what int64 holds.
int64_t heldToInt64(double v);
// "1 row", "1,234 rows".
std::string plural(size_t n, std::string_view one, std::string_view many);
// A byte count for people: "512 bytes", "8.0 kB", "45 MB", "1.5 GB"
// (1024-based units, as PostgreSQL names them).
std::string formatBytes(int64_t n);
// The value of a column whose unit only its name tells, for people: a byte
// count ("bytes", "retained_bytes", …) as "96 MB", seconds ("up", "lag_s")
// as "63 s"; with the unit of the raw value ("bytes", "seconds"). Nullopt
// for other columns and for values that are no integer.
struct ReadableCell {
  std::string text;
  std::string_view unit;
};
std::optional<ReadableCell> readableCell(std::string_view column, std::string_view value);
// A share as a percentage with one decimal: 0.4191 -> "41.9%".
std::string formatPercent(double share);

}  // namespace inspect
