#include "cmd/settings.hpp"

#include "cmd/conn.hpp"

namespace cmd {

base::Expected<collect::CollectOptions> collectOptions(const Options& o) {
  if (o.upload && o.email.find('@') == std::string::npos) {
    return base::fail("-upload needs -email: the report link is sent to that address");
  }
  collect::CollectOptions c;
  pg::ConnConfig& cfg = c.Config;
  cfg.Host = o.host;
  cfg.Port = o.port;
  cfg.User = o.user;
  cfg.Database = o.dbname;
  cfg.SSLMode = o.sslmode;
  cfg.SSLRootCert = o.sslrootcert;
  cfg.Password = envOr("PGPASSWORD", "");
  cfg.QueryTimeout = o.timeout;
  if (!o.dsn.empty()) {
    if (auto err = applyDSN(cfg, o.dsn)) return base::fail(base::Error::wrap("invalid -dsn", *err));
  }
  if (cfg.Password.empty()) cfg.Password = pgpassLookup(cfg);
  if (!o.ram.empty()) {
    auto ram = parseSize(o.ram);
    if (!ram) return base::fail(base::Error::wrap("invalid -ram", ram.error()));
    c.RAMBytes = *ram;
  }
  c.Databases = o.databases;
  c.Client = o.client;
  c.Email = o.email;
  c.NoQueryText = o.noQueryText;
  return c;
}

}  // namespace cmd
