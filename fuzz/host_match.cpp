// SPDX-License-Identifier: Apache-2.0
// Whether a certificate names the host (sslmode verify-full): the input is
// the host, the certificate's common name and its alternative names, all
// separated by zero bytes; a name that begins with "ip:" is an IP address
// name, every other one a DNS name. An empty common name leaves it out.
//
// Beyond crashes, the verdict must follow the rules, as this file reads them
// on its own: without alternative names the common name must equal the host
// in ASCII letter case, no other; an address matches exactly its IP names;
// a host name may only be accepted by a DNS name equal to it in ASCII letter
// case (a trailing dot aside) or by a wildcard that stands for its whole
// first label, and a plain DNS name equal to it must accept it.
#include <arpa/inet.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pg/host_match.hpp"
#include "pg/openssl.hpp"

namespace fuzz {

struct Names {
  std::string host, cn;
  std::vector<std::string> dns;
  std::vector<std::string> ips;  // 4 or 16 bytes each
};

// The address bytes of an IPv4 or IPv6 literal, empty for anything else.
std::string addressBytes(const std::string& text) {
  unsigned char buf[16];
  if (inet_pton(AF_INET, text.c_str(), buf) == 1) return std::string(reinterpret_cast<char*>(buf), 4);
  if (inet_pton(AF_INET6, text.c_str(), buf) == 1) return std::string(reinterpret_cast<char*>(buf), 16);
  return "";
}

bool asciiEqual(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view withoutTrailingDot(std::string_view s) { return s.ends_with('.') ? s.substr(0, s.size() - 1) : s; }

// Labels of letters, digits and hyphens, none empty: a name no rule can
// refuse when it equals the host.
bool plainName(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != std::string_view::npos) return false;
  for (char c : s) {
    if (!(c == '.' || c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      return false;
    }
  }
  return true;
}

bool mayAccept(std::string_view name, std::string_view host) {
  name = withoutTrailingDot(name);
  if (asciiEqual(name, host)) return true;
  size_t dot = host.find('.');
  return name.starts_with("*.") && dot != std::string_view::npos && dot > 0 &&
         asciiEqual(name.substr(1), host.substr(dot));
}

[[noreturn]] void wrong(const char* what, const Names& n) {
  std::fprintf(stderr, "%s: host \"%s\", common name \"%s\", %zu DNS and %zu IP names\n", what, n.host.c_str(),
               n.cn.c_str(), n.dns.size(), n.ips.size());
  std::abort();
}

void checkVerdict(const Names& n, bool accepted) {
  if (n.dns.empty() && n.ips.empty()) {
    if (accepted != asciiEqual(n.cn, n.host)) wrong("common name verdict", n);
    return;
  }
  if (std::string address = addressBytes(n.host); !address.empty()) {
    bool listed = false;
    for (const std::string& ip : n.ips) listed = listed || ip == address;
    if (accepted != listed) wrong("address verdict", n);
    return;
  }
  const std::string_view host = withoutTrailingDot(n.host);
  bool may = false, must = false;
  for (const std::string& d : n.dns) {
    may = may || mayAccept(d, host);
    must = must || (plainName(d) && asciiEqual(d, host));
  }
  if (accepted && !may) wrong("host accepted by no name that names it", n);
  if (!accepted && must) wrong("host refused although a DNS name is the host", n);
}

// A certificate with these names, or null when OpenSSL takes none such.
pg::openssl::X509Ptr certificate(const Names& n) {
  pg::openssl::X509Ptr x(X509_new());
  if (!n.cn.empty() && X509_NAME_add_entry_by_NID(X509_get_subject_name(x.get()), NID_commonName, MBSTRING_UTF8,
                                                  reinterpret_cast<const unsigned char*>(n.cn.data()),
                                                  static_cast<int>(n.cn.size()), -1, 0) != 1) {
    return nullptr;
  }
  if (n.dns.empty() && n.ips.empty()) return x;
  pg::openssl::GeneralNamesPtr names(sk_GENERAL_NAME_new_null());
  auto add = [&](int type, const std::string& bytes) {
    ASN1_STRING* s = type == GEN_DNS ? ASN1_IA5STRING_new() : ASN1_OCTET_STRING_new();
    ASN1_STRING_set(s, bytes.data(), static_cast<int>(bytes.size()));
    GENERAL_NAME* g = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(g, type, s);
    sk_GENERAL_NAME_push(names.get(), g);
  };
  for (const std::string& d : n.dns) add(GEN_DNS, d);
  for (const std::string& ip : n.ips) add(GEN_IPADD, ip);
  if (X509_add1_ext_i2d(x.get(), NID_subject_alt_name, names.get(), 0, 0) != 1) return nullptr;
  return x;
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields;
  for (size_t pos = 0; pos <= input.size();) {
    size_t zero = std::min(input.find('\0', pos), input.size());
    fields.emplace_back(input.substr(pos, zero - pos));
    pos = zero + 1;
  }
  if (fields.size() < 2) return 0;
  fuzz::Names n{fields[0], fields[1], {}, {}};
  for (size_t i = 2; i < fields.size(); ++i) {
    if (!fields[i].starts_with("ip:")) {
      n.dns.push_back(fields[i]);
    } else if (std::string address = fuzz::addressBytes(fields[i].substr(3)); !address.empty()) {
      n.ips.push_back(address);
    } else {
      return 0;
    }
  }
  pg::openssl::X509Ptr cert = fuzz::certificate(n);
  if (!cert) return 0;
  fuzz::checkVerdict(n, static_cast<bool>(pg::matchHost(cert.get(), n.host)));
  return 0;
}
