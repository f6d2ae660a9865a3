// SPDX-License-Identifier: Apache-2.0
#include "pgenv/service_file.hpp"

#include <unistd.h>

#include <optional>

#include "base/file.hpp"
#include "base/path.hpp"
#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "pgenv/dsn.hpp"
#include "pgenv/environment.hpp"

namespace pgenv {
namespace {

base::Error syntaxError(const std::string& file, int line) {
  return base::Error("syntax error in service file " + base::quote(file) + ", line " + std::to_string(line));
}

// The service's section of text, none when text has no such section. Only
// section headers and the lines of that section are checked.
base::Expected<std::optional<ServiceSettings>> findSection(std::string_view text, std::string_view name,
                                                           const std::string& file) {
  std::optional<ServiceSettings> found;
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = base::trimSpace(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('[')) {
      if (!line.ends_with(']')) return base::fail(syntaxError(file, number));
      if (found) return found;
      if (line.substr(1, line.size() - 2) == name) found.emplace();
      continue;
    }
    if (!found) continue;
    std::size_t eq = line.find('=');
    std::string_view key = line.substr(0, eq);
    // "host = db1" would be the key "host " to every other client: refused, not ignored.
    if (eq == std::string_view::npos || key.empty() || key.find_first_of(" \t") != std::string_view::npos) {
      return base::fail(syntaxError(file, number));
    }
    found->emplace(key, line.substr(eq + 1));
  }
  return found;
}

}  // namespace

std::vector<std::string> serviceFiles() {
  std::string user = envOr("PGSERVICEFILE", "");
  if (user.empty()) {
    std::string home = envOr("HOME", "");
    if (!home.empty()) user = base::joinPath(home, ".pg_service.conf");
  }
  std::vector<std::string> files;
  if (!user.empty()) files.push_back(user);
  files.push_back(base::joinPath(envOr("PGSYSCONFDIR", "/etc/postgresql-common"), "pg_service.conf"));
  return files;
}

base::Expected<ServiceSettings> lookupService(std::string_view name) {
  std::vector<std::string> files = serviceFiles();
  std::string searched;
  for (const std::string& file : files) {
    searched += (searched.empty() ? "" : ", ") + file;
    if (::access(file.c_str(), F_OK) != 0) continue;
    auto text = base::readSettingsFile(file);
    if (!text) return base::fail(std::move(text.error()));
    auto section = findSection(*text, name, file);
    if (!section) return base::fail(std::move(section.error()));
    if (*section) return std::move(**section);
  }
  return base::fail("service " + base::quote(name) + " not found in " + searched);
}

base::Expected<void> applyService(pg::ConnConfig& cfg, const ServiceSettings& service,
                                  const std::set<std::string>& given) {
  for (const auto& [key, value] : service) {
    if (given.contains(key)) continue;
    if (auto set = applySetting(cfg, key, value); !set) return base::fail(std::move(set.error()));
  }
  return {};
}

}  // namespace pgenv
