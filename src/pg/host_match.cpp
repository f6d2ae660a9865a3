// SPDX-License-Identifier: Apache-2.0
#include "pg/host_match.hpp"

#include <arpa/inet.h>
#include <openssl/x509v3.h>

#include <string_view>
#include <vector>

#include "base/quote.hpp"
#include "base/text.hpp"
#include "pg/openssl.hpp"

namespace pg {

bool isIpLiteral(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

namespace {

struct AltNames {
  std::vector<std::string> dns;
  std::vector<std::string> ips;
};

AltNames altNames(X509* cert) {
  AltNames out;
  openssl::GeneralNamesPtr names(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* n = sk_GENERAL_NAME_value(names.get(), i);
    if (n->type == GEN_DNS) {
      const ASN1_IA5STRING* s = n->d.dNSName;
      out.dns.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
    } else if (n->type == GEN_IPADD) {
      const ASN1_OCTET_STRING* s = n->d.iPAddress;
      int len = ASN1_STRING_length(s);
      char text[INET6_ADDRSTRLEN] = "?";
      if (len == 4 || len == 16) inet_ntop(len == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(s), text, sizeof text);
      out.ips.emplace_back(text);
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

base::Error nameMismatch(const std::vector<std::string>& valid, const char* kind, const std::string& host) {
  if (valid.empty()) {
    return base::Error("x509: certificate holds no " + std::string(kind) + " names, so it is not valid for " + host);
  }
  return base::Error("x509: certificate is valid for " + join(valid) + ", not " + host);
}

// The last common name of the subject, as UTF-8.
std::string commonName(X509* cert) {
  const X509_NAME* subject = X509_get_subject_name(cert);
  int last = -1;
  for (int i = -1; (i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) >= 0;) last = i;
  if (last < 0) return "";
  unsigned char* utf8 = nullptr;
  int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last)));
  openssl::BufferPtr<unsigned char> owned(utf8);
  if (len < 0) return "";
  return std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
}

}  // namespace

base::Expected<void> matchHost(X509* leaf, const std::string& host) {
  AltNames names = altNames(leaf);
  if (names.dns.empty() && names.ips.empty()) {
    // Letter case beyond ASCII would let a name that only looks like the
    // host's (a long s for an s) stand for it.
    std::string cn = commonName(leaf);
    if (base::equalFoldAscii(cn, host)) return {};
    return base::fail("server certificate for " + base::quote(cn) + " does not match host name " + base::quote(host));
  }
  if (isIpLiteral(host)) {
    if (X509_check_ip_asc(leaf, host.c_str(), 0) == 1) return {};
    return base::fail(nameMismatch(names.ips, "IP address", host));
  }
  std::string_view name = host;
  if (name.ends_with('.')) name.remove_suffix(1);
  // The subject is never consulted once alternative names exist, and a
  // wildcard only stands for a whole left-most label. A name that begins with
  // a dot would stand for every name below it, and one that still ends in a
  // dot would match a certificate's name that ends in one: no host is named so.
  unsigned flags = X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT;
  bool emptyEndLabel = name.empty() || name.starts_with('.') || name.ends_with('.');
  if (!emptyEndLabel && X509_check_host(leaf, name.data(), name.size(), flags, nullptr) == 1) {
    return {};
  }
  return base::fail(nameMismatch(names.dns, "DNS", host));
}

}  // namespace pg
