// SPDX-License-Identifier: Apache-2.0
#include "inspect/facts/server_identity.hpp"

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
  ServerIdentity id{doc.host, {}, {}, {}};
  auto settings = rowsOf<checks::Id::Settings>(doc.cluster);
  for (size_t r = 0; settings && r < settings->size(); ++r) {
    for (const Part& p : kParts) {
      if (settings->text(r, "name") == p.setting) id.*p.member = std::string(settings->text(r, "setting"));
    }
  }
  return id;
}

bool sameServer(const ServerIdentity& a, const ServerIdentity& b) {
  if (a.host != b.host) return false;
  for (const Part& p : kParts) {
    if (a.*p.member && b.*p.member && *(a.*p.member) != *(b.*p.member)) return false;
  }
  return true;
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
