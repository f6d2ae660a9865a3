// SPDX-License-Identifier: Apache-2.0
// How the inspector's folders share their work, held by reading its sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file.hpp"
#include "inspect/review/judges.hpp"
#include "inspect/review/rules.hpp"

namespace {

// Figures come from the review and the facts (facts/snapshot_facts), which
// read each once from the checks' rows: a view or format that read rows of
// its own would read a figure a second way.
TEST(InspectLayout, OnlyTheReviewAndTheFactsReadChecksRows) {
  const std::filesystem::path root = std::filesystem::path(OSTREL_SOURCE_DIR) / "src/inspect";
  std::vector<std::string> readers;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = entry.path().lexically_relative(root).string();
    std::string folder = relative.substr(0, relative.find('/'));
    if (folder == "review" || folder == "facts" || relative == "read/check_rows.hpp") continue;
    std::string text = base::readFile(entry.path().string()).value();
    if (text.find("rowsOf<") != std::string::npos || text.find("CheckRows<") != std::string::npos) readers.push_back(relative);
  }
  EXPECT_EQ(readers, std::vector<std::string>{});
}

// A rule's judge is found by its check in the lists at the end of the area
// files: every check but an inventory has exactly one, an inventory none.
TEST(InspectLayout, EveryRuleButAnInventoryHasOneJudge) {
  std::vector<int> judges(checks::kCount, 0);
  for (auto area : {inspect::judges::serverJudges, inspect::judges::replicationJudges, inspect::judges::accessJudges,
                    inspect::judges::schemaJudges}) {
    for (const inspect::judges::AreaJudge& j : area()) ++judges[static_cast<size_t>(j.check)];
  }
  for (const inspect::CheckRule& rule : inspect::checkRules()) {
    EXPECT_EQ(judges[static_cast<size_t>(rule.id)], rule.inventory ? 0 : 1) << rule.name();
    EXPECT_EQ(inspect::judgeFor(rule.id) == nullptr, rule.inventory) << rule.name();
  }
}

}  // namespace
