// SPDX-License-Identifier: Apache-2.0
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
  return o.otherwise;
}

}  // namespace

RunPeer::RunPeer(Options opts)
    : FakePeer([this, opts = std::move(opts)](PeerConn& p) {
        p.readUntyped();
        p.write(authRequest(0) + paramStatus("server_version", opts.serverVersion) + readyForQuery());
        for (;;) {
          std::vector<FrontendMessage> batch = p.readBatch();
          for (const FrontendMessage& m : batch) {
            if (m.type == 'Q') log_.push_back("> " + std::string(queryText(m)));
          }
          for (const FrontendMessage& m : batch) {
            if (m.type != 'Q') {
              terminated_ = m.type == 'X';
              return;
            }
            p.write(replyTo(opts, queryText(m)) + commandComplete("SELECT") + readyForQuery());
            log_.push_back("< " + std::string(queryText(m)));
          }
        }
      }) {}

}  // namespace peers
