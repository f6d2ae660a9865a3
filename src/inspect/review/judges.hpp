// SPDX-License-Identifier: Apache-2.0
#pragma once
// The judges of the rules, each reading its check's rows by the catalogue's
// column names. Every threshold names its source where it is defined
// (thresholds.hpp) or where it is used: a title in quotes is a section of
// the PostgreSQL documentation; "established practice" marks a rule of
// thumb where the documentation sets none.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "inspect/read/check_rows.hpp"
#include "inspect/review/context.hpp"
#include "inspect/review/rules.hpp"

namespace inspect::judges {

using checks::Id;
template <Id I>
using Rows = CheckRows<I>;

// A judge of one check's rows, as the review calls it.
struct AreaJudge {
  Id check;
  Judge judge;
};

// The judge J of check I, which reads the rows through the catalogue's
// column names.
template <Id I, void (*J)(const Context&, const Rows<I>&, Verdict&)>
constexpr AreaJudge judgeOf() {
  return {I, [](const Context& ctx, const Table& t, Verdict& out) { J(ctx, Rows<I>(t), out); }};
}

// The judges of each area, listed at the end of its file: the server and
// its activity, replication, who may connect and how, a database's objects.
std::span<const AreaJudge> serverJudges();
std::span<const AreaJudge> replicationJudges();
std::span<const AreaJudge> accessJudges();
std::span<const AreaJudge> schemaJudges();

// Shared by the judges.

// PostgreSQL's defaults of the settings that thresholds depend on, for
// snapshots without the settings check.
inline constexpr int64_t kDefaultFreezeMaxAge = 200'000'000;
inline constexpr int64_t kDefaultMultixactFreezeMaxAge = 400'000'000;
inline constexpr int64_t kDefaultMaxConnections = 100;
inline constexpr int64_t kDefaultWorkMem = int64_t{4} << 20;
inline constexpr int64_t kDefaultMaxWalSize = int64_t{1} << 30;

inline void add(std::vector<Flag>& flags, size_t row, Severity s, std::string note, std::string fix = {}) {
  flags.push_back({row, s, std::move(note), std::move(fix)});
}
inline void add(Verdict& out, size_t row, Severity s, std::string note, std::string fix = {}) {
  out.flag({row, s, std::move(note), std::move(fix)});
}
// "ALTER SYSTEM SET name = value;", with a note for settings that need a
// restart; fixScript adds the reload that applies the others.
std::string alterSystem(std::string_view name, std::string_view value, bool needsRestart = false);

}  // namespace inspect::judges

namespace inspect {

// The judge of a check's rows, from the lists of the areas; null for an
// inventory.
Judge judgeFor(checks::Id check);

}  // namespace inspect
