#include "pg/tls_verify.hpp"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <clocale>
#include <cwctype>
#include <optional>
#include <string_view>
#include <vector>

#include "pg/ossl.hpp"

namespace pg {

bool isIPLiteral(const std::string& host) {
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
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* n = sk_GENERAL_NAME_value(names, i);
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
  GENERAL_NAMES_free(names);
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
  if (len < 0) return "";
  std::string cn(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
  OPENSSL_free(utf8);
  return cn;
}

// Decodes one UTF-8 code point at s[i] and advances i; nullopt (advancing one
// byte) for an invalid sequence.
std::optional<char32_t> nextRune(std::string_view s, size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return std::nullopt;
  }
  char32_t r = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    r = (r << 6) | (c & 0x3F);
  }
  static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
  if (r < minimum[extra] || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += static_cast<size_t>(extra) + 1;
  return r;
}

// Case-insensitive comparison by simple (one-to-one) case mappings.
bool equalFold(std::string_view a, std::string_view b) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t si = i, sj = j;
    auto ra = nextRune(a, i), rb = nextRune(b, j);
    if (!ra || !rb) {
      if (a.substr(si, i - si) != b.substr(sj, j - sj)) return false;
      continue;
    }
    if (*ra == *rb) continue;
    if (!unicode) return false;
    auto wa = static_cast<wint_t>(*ra), wb = static_cast<wint_t>(*rb);
    if (towlower_l(wa, unicode) != towlower_l(wb, unicode) && towupper_l(wa, unicode) != towupper_l(wb, unicode)) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

// A double-quoted text with backslash escapes for control characters and
// invalid UTF-8, as error messages show names.
std::string quoted(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    auto r = nextRune(s, i);
    if (r && (*r == '"' || *r == '\\')) {
      out += '\\';
      out += static_cast<char>(*r);
    } else if (r && (*r == '\n' || *r == '\t' || *r == '\r')) {
      out += *r == '\n' ? "\\n" : *r == '\t' ? "\\t" : "\\r";
    } else if (!r || *r < 0x20 || *r == 0x7f) {
      unsigned char b = static_cast<unsigned char>(s[start]);
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out + "\"";
}

base::Status matchHost(X509* leaf, const std::string& host) {
  AltNames names = altNames(leaf);
  if (names.dns.empty() && names.ips.empty()) {
    std::string cn = commonName(leaf);
    if (equalFold(cn, host)) return std::nullopt;
    return base::Error("server certificate for " + quoted(cn) + " does not match host name " + quoted(host));
  }
  if (isIPLiteral(host)) {
    if (X509_check_ip_asc(leaf, host.c_str(), 0) == 1) return std::nullopt;
    return nameMismatch(names.ips, "IP address", host);
  }
  std::string_view name = host;
  if (name.ends_with('.')) name.remove_suffix(1);
  // The subject is never consulted once alternative names exist, and a
  // wildcard only stands for a whole left-most label.
  unsigned flags = X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT;
  if (!name.empty() && X509_check_host(leaf, name.data(), name.size(), flags, nullptr) == 1) return std::nullopt;
  return nameMismatch(names.dns, "DNS", host);
}

}  // namespace

base::Status verifyPeer(const PeerCheck& check, X509* leaf, STACK_OF(X509) * chain) {
  if (leaf == nullptr) return base::Error("no server certificate");
  ossl::StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), check.roots, leaf, chain) != 1 ||
      X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER) != 1) {
    return base::Error(ossl::takeErrorText("cannot set up certificate verification"));
  }
  if (X509_verify_cert(ctx.get()) != 1) {
    ERR_clear_error();
    return base::Error(std::string("x509: ") + X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
  }
  if (check.matchHost) return matchHost(leaf, check.host);
  return std::nullopt;
}

}  // namespace pg
