// SPDX-License-Identifier: Apache-2.0
#pragma once
// Whether a server's certificate names the host the client dialled
// (sslmode verify-full).
#include <openssl/x509.h>

#include <string>

#include "base/error.hpp"

namespace pg {

// By the leaf's alternative names when it has any of type DNS or IP address
// (an address only against the IP names; a host name against the DNS names
// in ASCII letter case, one trailing dot ignored, a wildcard only as the whole
// left-most label), else by its subject's common name, equal to host in
// ASCII letter case.
base::Expected<void> matchHost(X509* leaf, const std::string& host);

// True for an IPv4 or IPv6 address literal, which is matched against IP
// address names and never sent as server name indication.
bool isIpLiteral(const std::string& host);

}  // namespace pg
