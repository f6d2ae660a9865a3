// SPDX-License-Identifier: Apache-2.0
#include "pg/ssl_mode.hpp"

#include <array>
#include <utility>

namespace pg {
namespace {

constexpr std::array<std::pair<SslMode::Kind, std::string_view>, 6> kNames = {{
    {SslMode::Kind::Disable, "disable"},
    {SslMode::Kind::Allow, "allow"},
    {SslMode::Kind::Prefer, "prefer"},
    {SslMode::Kind::Require, "require"},
    {SslMode::Kind::VerifyCa, "verify-ca"},
    {SslMode::Kind::VerifyFull, "verify-full"},
}};

}  // namespace

SslMode SslMode::parse(std::string_view text) {
  SslMode m;
  if (text.empty()) return m;
  for (auto [kind, name] : kNames) {
    if (text == name) {
      m.kind_ = kind;
      return m;
    }
  }
  m.kind_ = Kind::Unknown;
  m.unknown_ = text;
  return m;
}

std::string SslMode::name() const {
  for (auto [kind, name] : kNames) {
    if (kind == kind_) return std::string(name);
  }
  return unknown_;
}

TlsPolicy tlsPolicy(const SslMode& mode, bool unixSocket, bool withRootCert) {
  using Kind = SslMode::Kind;
  const Kind k = mode.kind();
  TlsPolicy p;
  p.mode = mode.name();
  p.negotiate = !unixSocket && k != Kind::Disable && k != Kind::Allow;
  p.plainOnRefusal = k == Kind::Prefer;
  p.supported = k != Kind::Unknown;
  // An operator who names a CA file with require means it to be checked.
  p.verifyChain = k == Kind::VerifyCa || k == Kind::VerifyFull || (k == Kind::Require && withRootCert);
  p.matchHost = k == Kind::VerifyFull;
  return p;
}

}  // namespace pg
