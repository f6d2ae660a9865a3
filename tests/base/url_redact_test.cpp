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
  for (const auto& c : cases) EXPECT_EQ(base::redactURL(c.in), c.want) << c.in;
}
