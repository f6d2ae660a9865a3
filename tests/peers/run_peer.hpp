// SPDX-License-Identifier: Apache-2.0
#pragma once
// A fake server that answers a whole collection run on its one connection:
// the session set-up, the identity query, the database list, and every other
// query with `otherwise` unless a reply is scripted for it. It answers only
// when the client pauses, and logs the order of queries and answers.
#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peers/fake_peer.hpp"

namespace peers {

struct RunPeerOptions {
  std::string serverVersion = "15.0";
  // The identity row (v, rec, su, stats, me); empty: the query returns no row.
  std::vector<std::optional<std::string>> identity = {"150000", "f", "t", "t", "postgres"};
  std::vector<std::string> databases{};
  // Query text prefix → what to send before CommandComplete and ReadyForQuery.
  std::vector<std::pair<std::string, std::string>> replies{};
  // What any other query gets: an empty result.
  std::string otherwise = rowDescription({"x"});
};

class RunPeer : public FakePeer {
 public:
  using Options = RunPeerOptions;
  explicit RunPeer(Options opts);

  // "> " + the text of a query as it arrived, "< " + it when its answer was
  // sent; complete once wait() has returned.
  const std::vector<std::string>& log() const { return log_; }

  // True once the client ended the session with Terminate.
  bool terminated() const { return terminated_; }

 private:
  std::atomic<bool> terminated_ = false;
  std::vector<std::string> log_;
};

}  // namespace peers
