// SPDX-License-Identifier: Apache-2.0
#include "base/base64.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Base64, KnownVectorsBothWays) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {std::string("\0\xff\xfe\x3e", 4), "AP/+Pg=="},  // zero byte kept; both + and / used
  };
  for (const auto& [raw, text] : cases) {
    EXPECT_EQ(base::base64Encode(raw), text);
    auto back = base::base64Decode(text);
    ASSERT_TRUE(back) << text << ": " << back.error().text();
    EXPECT_EQ(*back, raw) << text;
  }
}

TEST(Base64, RejectsAnythingButStrictStandardForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"Zm9", "invalid base64 data at input byte 0"},  // length not a multiple of four
      {"Zm9vY", "invalid base64 data at input byte 4"},
      {"Zm 9v", "invalid base64 data at input byte 2"},  // white space is not skipped
      {"Zm9v\n", "invalid base64 data at input byte 4"},
      {"Zg=A", "invalid base64 data at input byte 2"},  // fill before data
      {"Z===", "invalid base64 data at input byte 1"},  // too much fill
      {"Zg==Zm9v", "invalid base64 data at input byte 2"},
      {"Zm9-", "invalid base64 data at input byte 3"},  // URL alphabet
      {"Zm9vYg=", "invalid base64 data at input byte 4"},
  };
  for (const auto& [text, err] : cases) {
    auto got = base::base64Decode(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().text(), err) << text;
  }
}

}  // namespace
