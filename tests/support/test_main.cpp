// SPDX-License-Identifier: Apache-2.0
// The main of every test executable. One executable holds the tests of a
// whole area; "--source=<area>/<file>_test.cpp" runs only the tests defined in
// that file, so that CTest can schedule, label and report each file alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSourceFlag = "--source=";

// "Suite.Test:Suite.Other…" for every test defined in a file ending in /source.
std::string filterFor(std::string_view source) {
  std::string suffix = "/" + std::string(source);
  std::string filter;
  const testing::UnitTest& all = *testing::UnitTest::GetInstance();
  for (int i = 0; i < all.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *all.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const testing::TestInfo& test = *suite.GetTestInfo(j);
      if (!std::string_view(test.file()).ends_with(suffix)) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(suite.name()) + "." + test.name();
    }
  }
  return filter;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with(kSourceFlag)) continue;
    std::string filter = filterFor(arg.substr(kSourceFlag.size()));
    if (filter.empty()) {
      std::fprintf(stderr, "no tests are defined in %s\n", argv[i] + kSourceFlag.size());
      return 1;
    }
    GTEST_FLAG_SET(filter, filter);
  }
  return RUN_ALL_TESTS();
}
