// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/judges.hpp"

#include <array>

namespace inspect {

// The table is built once, on the first call, and indexed by check id; a check that no area lists
// keeps its empty entry.
Judge judgeFor(checks::Id check) {
  static const std::array<Judge, checks::kCount> kByCheck = [] {
    std::array<Judge, checks::kCount> by{};
    for (auto area : {judges::serverJudges, judges::replicationJudges, judges::accessJudges, judges::schemaJudges}) {
      for (const judges::AreaJudge& j : area()) by[static_cast<size_t>(j.check)] = j.judge;
    }
    return by;
  }();
  return kByCheck[static_cast<size_t>(check)];
}

}  // namespace inspect
