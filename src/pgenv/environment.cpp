// SPDX-License-Identifier: Apache-2.0
#include "pgenv/environment.hpp"

#include <glob.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/path.hpp"
#include "pgenv/dsn.hpp"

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

base::Expected<void> applyEnvironment(pg::ConnConfig& cfg) {
  static constexpr std::pair<const char*, std::string_view> kVariables[] = {
      {"PGPASSWORD", "password"}, {"PGAPPNAME", "application_name"}, {"PGCONNECT_TIMEOUT", "connect_timeout"},
      {"PGSSLCERT", "sslcert"},   {"PGSSLKEY", "sslkey"}};
  for (auto [name, key] : kVariables) {
    std::string value = envOr(name, "");
    if (value.empty()) continue;
    if (auto set = applySetting(cfg, key, value); !set) return base::fail(base::Error::wrap(name, std::move(set.error())));
  }
  return {};
}

void applyClientCertDefaults(pg::ConnConfig& cfg) {
  std::string home = envOr("HOME", "");
  if (home.empty()) return;
  const std::string dir = base::joinPath(home, ".postgresql");
  if (cfg.sslCert.empty()) {
    std::string cert = base::joinPath(dir, "postgresql.crt");
    if (::access(cert.c_str(), F_OK) == 0) cfg.sslCert = std::move(cert);
  }
  if (!cfg.sslCert.empty() && cfg.sslKey.empty()) cfg.sslKey = base::joinPath(dir, "postgresql.key");
}

}  // namespace pgenv
