// SPDX-License-Identifier: Apache-2.0
#pragma once
// Which server a snapshot was taken of: the host the collector was given,
// the server's own port, data directory and cluster name where the snapshot
// holds its settings, and when it started.
#include <optional>
#include <string>
#include <string_view>

#include "inspect/read/document.hpp"

namespace inspect {

struct ServerIdentity {
  std::string host;
  // From the settings check; none where it was not collected (the data
  // directory is shown only to privileged roles).
  std::optional<std::string> port;
  std::optional<std::string> dataDirectory;
  std::optional<std::string> clusterName;
  // When the server started, to the second (serverinfo); empty when not
  // collected. With port and data directory, it tells one running server
  // whatever host reached it.
  std::string started;
  bool operator==(const ServerIdentity&) const = default;
};

ServerIdentity identityOf(const Document& doc);

// A host that names the collector's own machine wherever it runs: a
// Unix-socket directory ("/…", "@…", or none), a loopback address
// (127.0.0.0/8, ::1) or localhost. (Through a socket the collector records
// the machine's own name, which only the server it reached tells apart
// from a remote name.)
bool machineRelative(std::string_view host);

// The same running server reached by two hosts, one of them the
// collector's machine's: port, data directory and start are known and
// agree.
bool sameRunningServer(const ServerIdentity& a, const ServerIdentity& b);

// Each of port, data directory and cluster name that both snapshots know
// agrees, and the hosts are equal, or the server is the same running one
// (sameRunningServer). Enough for two snapshots; among many, one that
// knows little fits several servers, so a fleet asks for more (see
// FleetBuilder).
bool sameServer(const ServerIdentity& a, const ServerIdentity& b);

// "db1.example.com (port 5432, data_directory /srv/pg/main, cluster_name main)".
std::string describe(const ServerIdentity& id);

}  // namespace inspect
