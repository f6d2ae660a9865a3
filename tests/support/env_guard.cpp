// SPDX-License-Identifier: Apache-2.0
#include "support/env_guard.hpp"

#include <cstdlib>

namespace testsupport {

EnvGuard::EnvGuard(std::initializer_list<const char*> names) {
  for (const char* n : names) save(n);
}

void EnvGuard::save(const char* name) {
  const char* v = std::getenv(name);
  saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  ::unsetenv(name);
}

void EnvGuard::clear() const {
  for (const auto& [name, value] : saved_) ::unsetenv(name.c_str());
}

EnvGuard::~EnvGuard() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

}  // namespace testsupport
