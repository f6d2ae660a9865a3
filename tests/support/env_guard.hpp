// SPDX-License-Identifier: Apache-2.0
#pragma once
// Environment variables for one test: the named variables are saved and
// unset on construction and restored when the guard goes away.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class EnvGuard {
 public:
  EnvGuard(std::initializer_list<const char*> names);
  template <size_t N>
  explicit EnvGuard(const char* const (&names)[N]) {
    for (const char* n : names) save(n);
  }
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  // Unsets every guarded variable.
  void clear() const;

 private:
  void save(const char* name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testsupport
