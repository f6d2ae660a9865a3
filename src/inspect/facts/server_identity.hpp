// SPDX-License-Identifier: Apache-2.0
#pragma once
// Which server a snapshot was taken of: the host the collector was given,
// and the server's own port, data directory and cluster name where the
// snapshot holds its settings. Two snapshots are of one server when all
// that both of them know agrees.
#include <optional>
#include <string>

#include "inspect/read/document.hpp"

namespace inspect {

struct ServerIdentity {
  std::string host;
  // From the settings check; none where it was not collected (the data
  // directory is shown only to privileged roles).
  std::optional<std::string> port;
  std::optional<std::string> dataDirectory;
  std::optional<std::string> clusterName;
};

ServerIdentity identityOf(const Document& doc);

// The hosts agree, and so does each of port, data directory and cluster
// name that both snapshots know. Enough for two snapshots; among many, one
// that knows little fits several servers, so a fleet asks for more (see
// FleetBuilder).
bool sameServer(const ServerIdentity& a, const ServerIdentity& b);

// "db1.example.com (port 5432, data_directory /srv/pg/main, cluster_name main)".
std::string describe(const ServerIdentity& id);

}  // namespace inspect
