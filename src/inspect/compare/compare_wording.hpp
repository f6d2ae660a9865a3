// SPDX-License-Identifier: Apache-2.0
#pragma once
// The phrases both views of a comparison use, so that the terminal and the
// page say the same thing the same way.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inspect/compare/compare.hpp"

namespace inspect {

// "42 seconds", "25 minutes", "36 hours", "7 days", "6.5 days".
std::string intervalText(int64_t seconds);
// "new", "grade up", "changed", "grade down", "gone".
std::string_view changeName(Change c);
// "Changes in the findings: 2 new, 1 grade up, 0 changed, 0 grade down, 1 gone"
std::string changesLine(const Comparison& c);
// A measured figure: "0", "0.25", "3.75", "12.5", "1,234".
std::string figure(double v);
// A figure, or "–" for none.
std::string figure(std::optional<double> v);
// A growth with its sign: "+1,234", "−12", "+1.5 MB" (bytes), "0".
std::string signedCount(double v);
std::string signedBytes(double v);
// An amount of bytes measured as a double, "1.5 GB"; past what int64 holds,
// as the most it holds.
std::string bytesFigure(double v);
// What projections assume, or why there are none: "Projections at the rate
// of the last 7 days", "No projections: the snapshots are less than an hour
// apart".
std::string projectionBasis(const Comparison& c);
// When a growing value reaches its mark: "2026-05-02 (in 42 days)",
// "reached", "not growing", "–" where the interval is too short.
std::string projectionText(const Comparison& c, double perDay, Projection days, bool reached);
// "warning", or "–" for none.
std::string gradeText(std::optional<Severity> s);

// "Checkpoints: 12 timed, 3 requested (20.0% requested)", or why there are
// no counts ("Checkpoints: statistics reset at …").
std::string checkpointsText(const Comparison& c);
// "WAL archived: 1,234 segments, 7.3 an hour; 0 failures".
std::string archiveText(const Comparison& c);

// The mean time of a statement's calls in the interval; none without calls.
std::optional<double> meanMs(const StatementChange& s);
// What marks a statement counted from zero.
inline constexpr std::string_view kFromZero = "new in the list: counted from zero";
// "2 statements counted less than before (reset) are left out".
std::string statementsResetText(const Comparison& c);

// The heading of the column of the dates autovacuum_freeze_max_age is
// reached, with its value where the newer snapshot has it.
std::string freezeHeading(const Comparison& c);
std::string freezeText(const Comparison& c, const XidGrowth& x);
// "2,147,483,647 (integer column)", "9,223,372,036,854,775,807 (sequence)".
std::string limitText(const SequenceGrowth& s);
// "Not compared, collected in one snapshot only: hba, md5_roles"; "" when
// every check was compared.
std::string uncomparedText(const Comparison& c);
// "Databases that appeared: a, b" and "Databases that are gone: c"; "" for none.
std::string appearedText(const Comparison& c);
std::string goneText(const Comparison& c);
// A setting's value, or "(none)" where the server had no such setting.
std::string settingText(const std::optional<std::string>& value);

}  // namespace inspect
