// SPDX-License-Identifier: Apache-2.0
#include "base/error.hpp"

#include <cstring>

#include "base/text.hpp"

namespace base {

Error::Error(std::string text, Kind kind) : text_(std::move(text)), kind_(kind) {}

Error Error::wrap(std::string_view prefix, Error cause) {
  Error e(std::string(prefix) + ": " + cause.text_, Kind::Other);
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

bool Error::isTimeout() const {
  for (const Error* e = this; e; e = e->cause()) {
    if (e->kind_ == Kind::Timeout) return true;
  }
  return false;
}

std::string errnoText(int err) {
  const char* d = strerrordesc_np(err);
  std::string s = d ? d : "errno " + std::to_string(err);
  if (!s.empty()) s[0] = asciiLower(s.substr(0, 1))[0];
  return s;
}

}  // namespace base
