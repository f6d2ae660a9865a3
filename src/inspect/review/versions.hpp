// SPDX-License-Identifier: Apache-2.0
#pragma once
// PostgreSQL's major versions as the PostgreSQL versioning policy gives
// them: each is supported for five years, until its final minor release in
// November, and only its newest minor release carries every fix.
#include <cstdint>
#include <optional>
#include <string_view>

namespace inspect {

struct MajorVersion {
  int64_t major;
  std::string_view endOfLife;  // YYYY-MM-DD, the day of its final release
  int64_t newestMinor;         // known on kReleasesKnownAsOf
};

// When the table of newest minor releases was last brought up to date.
inline constexpr std::string_view kReleasesKnownAsOf = "2026-12-17";

// The major version of a server_version_num (150008 is 15.8), when known.
std::optional<MajorVersion> majorVersion(int64_t versionNum);

}  // namespace inspect
