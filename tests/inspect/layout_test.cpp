// SPDX-License-Identifier: Apache-2.0
// How the inspector's folders share their work, held by reading its sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file.hpp"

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

}  // namespace
