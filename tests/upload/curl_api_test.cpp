// SPDX-License-Identifier: Apache-2.0
#include "upload/curl_api.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// What an upload reports when libcurl cannot be used: absent, or a library
// of that name that lacks the functions.
TEST(CurlApi, UnusableLibraryNamesItself) {
  const std::pair<const char*, std::string> cases[] = {
      {"libostrel-absent.so.4", "cannot open shared object file"},
      {"libz.so.1", "undefined symbol: curl_global_init"},
  };
  for (const auto& [soname, cause] : cases) {
    auto api = upload::loadCurlApi(soname);
    ASSERT_FALSE(api) << soname;
    EXPECT_THAT(api.error().text(),
                testing::AllOf(testing::StartsWith("-upload needs libcurl (" + std::string(soname) + "): "),
                               testing::HasSubstr(cause)));
  }
}

}  // namespace
