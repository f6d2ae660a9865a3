// SPDX-License-Identifier: Apache-2.0
#include "base/path.hpp"

#include <gtest/gtest.h>

TEST(Path, JoinCleans) {
  const struct {
    const char* dir;
    const char* name;
    const char* out;
  } cases[] = {
      {".", "x.json", "x.json"},
      {"", "x.json", "x.json"},
      {"out", "x.json", "out/x.json"},
      {"out/", "x.json", "out/x.json"},
      {"a//b/./c", "x", "a/b/c/x"},
      {"a/b/../c", "x", "a/c/x"},
      {"../up", "x", "../up/x"},
      {"../../a/..", "x", "../../x"},
      {"/", "x", "/x"},
      {"/..", "x", "/x"},
      {"/tmp/out/", "x", "/tmp/out/x"},
      {"a", "..", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(base::joinPath(c.dir, c.name), c.out) << c.dir << " + " << c.name;
}
