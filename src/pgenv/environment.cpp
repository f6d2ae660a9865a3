// SPDX-License-Identifier: Apache-2.0
#include "pgenv/environment.hpp"

#include <glob.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace pgenv {

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string currentUser() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_name && *pw->pw_name ? pw->pw_name : "postgres";
}

std::string defaultHost(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    glob_t g{};
    bool found = ::glob((dir + "/.s.PGSQL.*").c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0;
    ::globfree(&g);
    if (found) return dir;
  }
  return "localhost";
}

}  // namespace pgenv
