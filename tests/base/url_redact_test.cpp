// SPDX-License-Identifier: Apache-2.0
#include "base/url_redact.hpp"

#include <gtest/gtest.h>

TEST(RedactURL, HidesEverythingThatMayBeThePassword) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"https://u:secret@host:8443/p?q=1", "https://u:xxxxx@host:8443/p?q=1"},
      {"https://u:@host", "https://u:xxxxx@host"},
      {"https://u:a:b@c@host/x", "https://u:xxxxx@host/x"},
      {"https://u@host/p", "https://u@host/p"},
      {"https://u:pa/ss@host/x", "https://u:xxxxx@host/x"},  // a "/" in the password
      {"https://u:pa?ss#x@host", "https://u:xxxxx@host"},
      {"https://host/p", "https://host/p"},
      {"https://u:secret@[::1", "https://u:xxxxx@[::1"},
      {"u:secret@host/p", "u:xxxxx@host/p"},
      {"//u:secret@host", "//u:xxxxx@host"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(base::redactUrl(c.in), c.want) << c.in;
}

TEST(RedactUrlsIn, HidesThePasswordOfEveryURLInAText) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"Unsupported proxy scheme for 'socks9://alice:Pr0xy@proxy.example:1080'",
       "Unsupported proxy scheme for 'socks9://alice:xxxxx@proxy.example:1080'"},
      {"from http://a:one@h1/x to https://b:two@h2, then ftp://c@h3 and\thttp://d:three@h4",
       "from http://a:xxxxx@h1/x to https://b:xxxxx@h2, then ftp://c@h3 and\thttp://d:xxxxx@h4"},
      {"http://a:one@h1,http://b:two@h2", "http://a:xxxxx@h2"},  // no space between: one run, hidden whole
      {"user:pw@host is no URL; mail ops@example.com at 10:30", "user:pw@host is no URL; mail ops@example.com at 10:30"},
      {"Post \"http://h:80/x\": connect to a@b failed", "Post \"http://h:80/x\": connect to a@b failed"},
      {"://u:pw@h", "://u:xxxxx@h"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(base::redactUrlsIn(c.in), c.want) << c.in;
}
