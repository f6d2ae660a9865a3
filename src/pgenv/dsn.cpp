// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <string>
#include <vector>

#include "base/number.hpp"
#include "base/quote.hpp"
#include "base/text.hpp"
#include "base/uri.hpp"
#include "base/url_redact.hpp"
#include "base/utf8.hpp"
#include "pgenv/dsn.hpp"

namespace pgenv {
namespace {

base::Expected<void> applyUri(pg::ConnConfig& cfg, std::string_view dsn, std::string* service) {
  auto u = base::parseUri(dsn);
  if (!u) return base::fail(std::move(u.error()));
  if (u->hasUser) {
    cfg.user = u->user;
    if (u->hasPassword) cfg.password = u->password;
  }
  if (!u->host.empty()) cfg.host = u->host;
  if (!u->port.empty()) cfg.port = u->port;
  std::string_view db = u->path;
  if (db.starts_with('/')) db.remove_prefix(1);
  if (!db.empty()) cfg.database = db;
  // The "host" parameter can name a socket directory, which the authority
  // cannot hold; it wins over the authority's host.
  for (const char* name : {"sslmode", "sslrootcert", "sslcert", "sslkey", "application_name", "connect_timeout", "host"}) {
    auto v = base::queryValue(u->rawQuery, name);
    if (!v || v->empty()) continue;
    if (auto set = applySetting(cfg, name, *v); !set) return base::fail(std::move(set.error()));
  }
  if (auto v = base::queryValue(u->rawQuery, "service"); v && !v->empty() && service) *service = *v;
  return {};
}

// The pieces of s between runs of white space.
std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    base::DecodedRune d = base::decodeRune(s.substr(i));
    bool space = d.valid && base::isSpace(d.rune);
    if (space && start != std::string_view::npos) {
      out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += d.size;
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

// A piece as an error may show it. A URL's password may hold white space,
// so the password span of a URL in the piece runs on to the last "@" of the
// whole text; the part of it inside the piece is hidden.
std::string shownPiece(std::string_view dsn, std::string_view piece) {
  if (piece.find("://") == std::string_view::npos) return std::string(piece);
  return base::redactUrlPiece(dsn.substr(static_cast<std::size_t>(piece.data() - dsn.data())), piece);
}

base::Expected<void> applyKeyValues(pg::ConnConfig& cfg, std::string_view dsn, std::string* service) {
  // A password holding white space is split into pieces; the ones after its
  // password=… piece are part of it and never shown.
  bool inPassword = false;
  for (std::string_view piece : fields(dsn)) {
    auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      std::string shown = inPassword ? "xxxxx" : shownPiece(dsn, piece);
      return base::fail("expected key=value, got " + base::quote(shown));
    }
    std::string_view key = piece.substr(0, eq);
    // Any spelling counts here: "Password=" is ignored as a key, yet holds a password all the same.
    inPassword = base::equalFoldAscii(key, "password");
    std::string_view value = piece.substr(eq + 1);
    auto first = value.find_first_not_of('\'');
    value = first == std::string_view::npos ? std::string_view{}
                                            : value.substr(first, value.find_last_not_of('\'') - first + 1);
    if (auto set = applySetting(cfg, key, value); !set) return base::fail(std::move(set.error()));
    if (key == "service" && service) *service = value;
  }
  return {};
}

}  // namespace

base::Expected<pg::Duration> parseConnectTimeout(std::string_view value) {
  std::string_view text = base::trimSpace(value);
  if (text.empty()) return pg::Duration::zero();
  std::string_view digits = text.starts_with('+') || text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return base::fail("invalid connect_timeout " + base::quoteShort(value) + ": not a whole number of seconds");
  }
  // Past the range of a number it is far past the longest wait, or no limit.
  auto n = base::parseInt64(text);
  const int64_t most = std::chrono::duration_cast<std::chrono::seconds>(pg::kMaxConnectTimeout).count();
  if (!n || *n <= 0 || *n >= most) return pg::kMaxConnectTimeout;
  return std::chrono::seconds(std::max<int64_t>(*n, 2));
}

base::Expected<bool> applySetting(pg::ConnConfig& cfg, std::string_view key, std::string_view value) {
  if (key == "sslmode") {
    cfg.sslMode = pg::SslMode::parse(value);
    return true;
  }
  if (key == "connect_timeout") {
    auto timeout = parseConnectTimeout(value);
    if (!timeout) return base::fail(std::move(timeout.error()));
    cfg.connectTimeout = *timeout;
    return true;
  }
  const std::pair<std::string_view, std::string*> keys[] = {
      {"host", &cfg.host},         {"port", &cfg.port},           {"user", &cfg.user},
      {"dbname", &cfg.database},   {"password", &cfg.password},   {"sslrootcert", &cfg.sslRootCert},
      {"sslcert", &cfg.sslCert},   {"sslkey", &cfg.sslKey},       {"application_name", &cfg.appName}};
  for (auto [name, field] : keys) {
    if (key == name) {
      *field = value;
      return true;
    }
  }
  return false;
}

base::Expected<void> applyDsn(pg::ConnConfig& cfg, std::string_view dsn, std::string* service) {
  if (dsn.starts_with("postgres://") || dsn.starts_with("postgresql://")) return applyUri(cfg, dsn, service);
  return applyKeyValues(cfg, dsn, service);
}

}  // namespace pgenv
