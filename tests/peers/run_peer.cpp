#include "peers/run_peer.hpp"

namespace peers {
namespace {

std::string replyTo(const RunPeerOptions& o, std::string_view sql) {
  for (const auto& [prefix, reply] : o.replies) {
    if (sql.starts_with(prefix)) return reply;
  }
  if (sql.starts_with("SET")) return "";
  if (sql.starts_with("select current_setting('server_version_num')")) {
    std::string r = rowDescription({"v", "rec", "su", "stats", "me"});
    return o.identity.empty() ? r : r + dataRow(o.identity);
  }
  if (sql.starts_with("select datname from pg_database where datallowconn")) {
    std::string r = rowDescription({"datname"});
    for (const std::string& name : o.databases) r += dataRow({name});
    return r;
  }
  return rowDescription({"x"});
}

}  // namespace

RunPeer::RunPeer(Options opts)
    : FakePeer([this, opts = std::move(opts)](PeerConn& p) {
        p.readUntyped();
        p.write(authRequest(0) + paramStatus("server_version", opts.serverVersion) + readyForQuery());
        FrontendMessage m;
        while ((m = p.readMsg()).type == 'Q') {
          std::string_view sql(m.payload);
          sql.remove_suffix(1);  // the terminating zero byte
          p.write(replyTo(opts, sql) + commandComplete("SELECT") + readyForQuery());
        }
        terminated_ = m.type == 'X';
      }) {}

}  // namespace peers
