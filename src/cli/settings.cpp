// SPDX-License-Identifier: Apache-2.0
#include "cli/settings.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/number.hpp"
#include "base/quote.hpp"
#include "base/text.hpp"
#include "pgenv/dsn.hpp"
#include "pgenv/environment.hpp"
#include "pgenv/pgpass.hpp"
#include "pgenv/service_file.hpp"

namespace cli {
namespace {

// Texts far longer than any size are refused before they are looked at.
constexpr std::size_t kMaxSizeText = 1024;

// The white space around a size and its unit: space, tab, line feed, form feed, carriage return.
bool isSizeSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The byte factor of a unit (lower case); none for an unknown one. No unit means gigabytes.
std::optional<double> unitFactor(std::string_view unit) {
  if (unit == "b") return 1;
  if (unit == "k" || unit == "kb") return 1024;
  if (unit == "m" || unit == "mb") return 1048576;
  if (unit.empty() || unit == "g" || unit == "gb") return 1073741824;
  if (unit == "t" || unit == "tb") return 1099511627776.0;
  return std::nullopt;
}

// A port given as a number must be one a socket can have: the dialler would
// take 70000 for 4464, while messages named 70000. A port that is no number
// is left to the dialler, which knows service names.
base::Expected<void> checkPort(std::string_view port) {
  std::string_view digits = port.starts_with('+') || port.starts_with('-') ? port.substr(1) : port;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return {};
  auto n = base::parseInt64(port);
  if (!n || *n < 1 || *n > 65535) return base::fail("invalid port " + base::quoteShort(port) + ": not in 1-65535");
  return {};
}

}  // namespace

base::Expected<int64_t> parseSize(std::string_view text) {
  auto bad = [&] { return base::fail("cannot parse " + base::quote(text) + " (use e.g. 32GB)"); };
  if (text.size() > kMaxSizeText) return bad();
  // White space, digits and points, white space, letters of a unit, white space.
  std::string_view s = text;
  auto skip = [&](auto keep) {
    std::size_t n = 0;
    while (n < s.size() && keep(s[n])) ++n;
    std::string_view taken = s.substr(0, n);
    s.remove_prefix(n);
    return taken;
  };
  skip(isSizeSpace);
  std::string number(skip([](char c) { return (c >= '0' && c <= '9') || c == '.'; }));
  skip(isSizeSpace);
  std::string unit = base::asciiLower(skip([](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }));
  skip(isSizeSpace);
  auto factor = unitFactor(unit);
  if (number.empty() || !s.empty() || !factor) return bad();
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(number.c_str(), &end);
  // More than one point, or points alone, do not read as a number.
  if (end != number.c_str() + number.size() || (errno == ERANGE && std::isinf(v))) return bad();
  double bytes = v * *factor;
  // 2^63 itself does not fit.
  if (!(bytes < 9223372036854775808.0)) return base::fail(base::quote(text) + " is too large");
  return static_cast<int64_t>(bytes);
}

base::Expected<collect::CollectOptions> collectOptions(const Options& o) {
  if (o.upload && o.email.find('@') == std::string::npos) {
    return base::fail("-upload needs -email: the report link is sent to that address");
  }
  collect::CollectOptions c;
  pg::ConnConfig& cfg = c.config;
  cfg.host = o.host;
  cfg.port = o.port;
  cfg.user = o.user;
  cfg.database = o.dbname;
  cfg.sslMode = pg::SslMode::parse(o.sslmode);
  cfg.sslRootCert = o.sslrootcert;
  cfg.queryTimeout = o.timeout;
  if (auto env = pgenv::applyEnvironment(cfg); !env) return base::fail(std::move(env.error()));
  std::string service = pgenv::envOr("PGSERVICE", "");
  auto applyDsn = [&](pg::ConnConfig& onto, std::string* named) -> base::Expected<void> {
    if (o.dsn.empty()) return {};
    if (auto applied = pgenv::applyDsn(onto, o.dsn, named); !applied) {
      return base::fail(base::Error::wrap("invalid -dsn", std::move(applied.error())));
    }
    return {};
  };
  // -dsn is read first for the service it may name; its own settings then go
  // over the service's.
  pg::ConnConfig withDsn = cfg;
  if (auto read = applyDsn(withDsn, &service); !read) return base::fail(std::move(read.error()));
  if (service.empty()) {
    cfg = std::move(withDsn);
  } else {
    auto settings = pgenv::lookupService(service);
    if (!settings) return base::fail(std::move(settings.error()));
    if (auto applied = pgenv::applyService(cfg, *settings, o.given); !applied) {
      return base::fail(base::Error::wrap("service " + base::quote(service), std::move(applied.error())));
    }
    if (auto read = applyDsn(cfg, nullptr); !read) return base::fail(std::move(read.error()));
  }
  pgenv::applyClientCertDefaults(cfg);
  if (auto port = checkPort(cfg.port); !port) return base::fail(std::move(port.error()));
  if (cfg.password.empty()) cfg.password = pgenv::pgpassLookup(cfg);
  if (!o.ram.empty()) {
    auto ram = parseSize(o.ram);
    if (!ram) return base::fail(base::Error::wrap("invalid -ram", std::move(ram.error())));
    c.ramBytes = *ram;
  }
  c.databases = o.databases;
  c.client = o.client;
  c.email = o.email;
  c.noQueryText = o.noQueryText;
  return c;
}

}  // namespace cli
