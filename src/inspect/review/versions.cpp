// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/versions.hpp"

namespace inspect {
namespace {

// End of life: the second Thursday of November, five years after the major
// release (postgresql.org/support/versioning). Newest minor releases: as
// the PostgreSQL builds of the npm registry listed them on
// kReleasesKnownAsOf.
constexpr MajorVersion kMajors[] = {
    {10, "2022-11-10", 23}, {11, "2023-11-09", 22}, {12, "2024-11-21", 22}, {13, "2025-11-13", 23},
    {14, "2026-11-12", 23}, {15, "2027-11-11", 18}, {16, "2028-11-09", 14}, {17, "2029-11-08", 12},
    {18, "2030-11-14", 7},  {19, "2031-11-13", 0},
};

}  // namespace

std::optional<MajorVersion> majorVersion(int64_t versionNum) {
  for (const MajorVersion& m : kMajors) {
    if (versionNum / 10000 == m.major) return m;
  }
  return std::nullopt;
}

}  // namespace inspect
