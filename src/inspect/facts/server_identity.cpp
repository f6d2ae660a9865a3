// SPDX-License-Identifier: Apache-2.0
#include "inspect/facts/server_identity.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

#include "inspect/read/check_rows.hpp"

namespace inspect {
namespace {

// The identity's parts beside the host, with the settings they come from.
struct Part {
  std::string_view setting;
  std::optional<std::string> ServerIdentity::*member;
};

constexpr Part kParts[] = {
    {"port", &ServerIdentity::port},
    {"data_directory", &ServerIdentity::dataDirectory},
    {"cluster_name", &ServerIdentity::clusterName},
};

}  // namespace

ServerIdentity identityOf(const Document& doc) {
  ServerIdentity id{doc.host, {}, {}, {}, {}};
  if (auto info = rowsOf<checks::Id::ServerInfo>(doc.cluster); info && info->size() > 0) id.started = info->text(0, "started");
  auto settings = rowsOf<checks::Id::Settings>(doc.cluster);
  for (size_t r = 0; settings && r < settings->size(); ++r) {
    for (const Part& p : kParts) {
      if (settings->text(r, "name") == p.setting) id.*p.member = std::string(settings->text(r, "setting"));
    }
  }
  return id;
}

bool machineRelative(std::string_view host) {
  if (host.empty() || host.starts_with('/') || host.starts_with('@')) return true;
  std::string text(host);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  if (text == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool sameRunningServer(const ServerIdentity& a, const ServerIdentity& b) {
  return (machineRelative(a.host) || machineRelative(b.host)) && a.port && a.dataDirectory && !a.started.empty() &&
         a.port == b.port && a.dataDirectory == b.dataDirectory && a.started == b.started;
}

bool sameServer(const ServerIdentity& a, const ServerIdentity& b) {
  for (const Part& p : kParts) {
    if (a.*p.member && b.*p.member && *(a.*p.member) != *(b.*p.member)) return false;
  }
  return a.host == b.host || sameRunningServer(a, b);
}

std::string describe(const ServerIdentity& id) {
  std::string out = id.host.empty() ? "an unnamed host" : id.host;
  std::string parts;
  for (const Part& p : kParts) {
    if (!(id.*p.member) || (id.*p.member)->empty()) continue;
    parts += (parts.empty() ? "" : ", ") + std::string(p.setting) + " " + *(id.*p.member);
  }
  return parts.empty() ? out : out + " (" + parts + ")";
}

}  // namespace inspect
