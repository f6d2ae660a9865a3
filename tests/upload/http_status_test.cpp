// SPDX-License-Identifier: Apache-2.0
#include "upload/http_status.hpp"

#include <gtest/gtest.h>

TEST(StatusText, ReasonOfTheLineElseTheStandardOne) {
  const struct {
    const char* line;
    const char* want;
  } cases[] = {
      {"HTTP/1.1 201 Created\r\n", "201 Created"},
      {"HTTP/1.1 422 Unprocessable Entity\r\n", "422 Unprocessable Entity"},
      {"HTTP/1.1 400 Nope, not today\r\n", "400 Nope, not today"},
      {"HTTP/1.1 400\r\n", "400 Bad Request"},
      {"HTTP/2 500 \r\n", "500 Internal Server Error"},
      {"HTTP/1.0 200 OK", "200 OK"},
      {"HTTP/1.1 599\r\n", "599"},
      {"HTTP/1.1 2011 Created\r\n", ""},
      {"Location: /x\r\n", ""},
      {"HTTP/1.1\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(upload::statusText(c.line), c.want) << c.line;
}
