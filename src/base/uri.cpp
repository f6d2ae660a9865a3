// SPDX-License-Identifier: Apache-2.0
#include "base/uri.hpp"

#include <cctype>
#include <optional>

#include "base/quote.hpp"
#include "base/text.hpp"
#include "base/url_redact.hpp"

namespace base {
namespace {

enum class Mode { Host, Zone, UserInfo, Path, Query, Fragment };

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// ASCII characters that may stand unescaped in a host name.
bool hostChar(char c) {
  return isAlnum(c) || std::string_view("-_.~!$&'()*+,;=:[]<>\"").find(c) != std::string_view::npos;
}

bool validUserinfo(std::string_view s) {
  for (char c : s) {
    if (!isAlnum(c) && std::string_view("-._:~!$&'()*+,;=%@").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// "" or ":" followed by digits.
bool validOptionalPort(std::string_view p) {
  if (p.empty()) return true;
  if (p[0] != ':') return false;
  for (char c : p.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Where decoding stopped: at a bad "%" escape, or at a character a host
// may not hold.
struct BadByte {
  std::size_t at;
  bool escape;
};

// Appends the bytes s stands for to out. No error text is made here: a query
// string may hold many bad pairs, each skipped, and a message that quotes the
// whole text for each would make reading it quadratic.
std::optional<BadByte> decode(std::string_view s, Mode mode, std::string& out) {
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return BadByte{i, true};
      int v = unhex(s[i + 1]) << 4 | unhex(s[i + 2]);
      bool pct = s.substr(i, 3) == "%25";
      // Only non-ASCII bytes may be escaped in a host; a zone may escape
      // what a host may hold.
      if ((mode == Mode::Host && v < 0x80 && !pct) ||
          (mode == Mode::Zone && !pct && v != ' ' && (v >= 0x80 || !hostChar(static_cast<char>(v))))) {
        return BadByte{i, true};
      }
      out += static_cast<char>(v);
      i += 3;
      continue;
    }
    if ((mode == Mode::Host || mode == Mode::Zone) && static_cast<unsigned char>(c) < 0x80 && !hostChar(c)) {
      return BadByte{i, false};
    }
    out += mode == Mode::Query && c == '+' ? ' ' : c;
    ++i;
  }
  return std::nullopt;
}

// Parsing state: the whole text and the span that may hold a password,
// which no error text may show.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), secret_(passwordSpan(text).value_or(std::pair<std::size_t, std::size_t>{0, 0})) {}

  // The error "parse <text>: <what> <snippet><tail>"; the snippet is left
  // out when it overlaps the password.
  Error fault(std::string_view what, std::string_view snippet = {}, std::string_view tail = {}) const {
    std::string redacted = redactUrl(text_);
    std::string msg = std::string(what);
    if (!snippet.empty() && !overlapsSecret(snippet)) msg += " " + quote(snippet);
    msg += tail;
    return Error("parse " + quote(redacted) + ": " + msg);
  }

  Expected<std::string> unescape(std::string_view s, Mode mode) const {
    std::string out;
    if (auto bad = decode(s, mode, out)) {
      if (bad->escape) return fail(fault("invalid URL escape", s.substr(bad->at, 3)));
      return fail(fault("invalid character", s.substr(bad->at, 1), " in host name"));
    }
    return out;
  }

  Expected<std::string> parseHost(std::string_view host) const {
    if (!host.empty() && host[0] == '[') {
      auto close = host.rfind(']');
      if (close == std::string_view::npos) return fail(fault("missing ']' in host"));
      std::string_view colonPort = host.substr(close + 1);
      if (!validOptionalPort(colonPort)) return fail(fault("invalid port", colonPort, " after host"));
      auto zone = host.substr(0, close).find("%25");
      if (zone != std::string_view::npos) {
        auto a = unescape(host.substr(0, zone), Mode::Host);
        if (!a) return a;
        auto b = unescape(host.substr(zone, close - zone), Mode::Zone);
        if (!b) return b;
        auto c = unescape(host.substr(close), Mode::Host);
        if (!c) return c;
        return *a + *b + *c;
      }
    } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
      std::string_view colonPort = host.substr(colon);
      if (!validOptionalPort(colonPort)) return fail(fault("invalid port", colonPort, " after host"));
    }
    return unescape(host, Mode::Host);
  }

  Expected<void> parseAuthority(std::string_view authority, Uri& u) const {
    auto at = authority.rfind('@');
    auto hostPort = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (!hostPort) return fail(hostPort.error());
    splitHostPort(*hostPort, u);
    if (at == std::string_view::npos) return {};
    std::string_view info = authority.substr(0, at);
    if (!validUserinfo(info)) return fail(fault("invalid userinfo"));
    u.hasUser = true;
    auto colon = info.find(':');
    auto user = unescape(info.substr(0, colon), Mode::UserInfo);
    if (!user) return fail(user.error());
    u.user = *user;
    if (colon != std::string_view::npos) {
      auto password = unescape(info.substr(colon + 1), Mode::UserInfo);
      if (!password) return fail(password.error());
      u.hasPassword = true;
      u.password = *password;
    }
    return {};
  }

 private:
  static void splitHostPort(const std::string& hostPort, Uri& u) {
    std::string_view host = hostPort;
    auto colon = host.rfind(':');
    if (colon != std::string_view::npos && validOptionalPort(host.substr(colon))) {
      u.port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    u.host = host;
  }

  bool overlapsSecret(std::string_view s) const {
    auto begin = static_cast<std::size_t>(s.data() - text_.data());
    return begin < secret_.second && secret_.first < begin + s.size();
  }

  std::string_view text_;
  std::pair<std::size_t, std::size_t> secret_{0, 0};
};

}  // namespace

Expected<Uri> parseUri(std::string_view text) {
  Parser p(text);
  auto hash = text.find('#');
  std::string_view rest = text.substr(0, hash);
  for (char c : rest) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return fail(p.fault("invalid control character in URL"));
  }
  Uri u;
  auto colon = rest.find(':');
  bool schemeOk = colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(rest[0]));
  for (std::size_t i = 1; schemeOk && i < colon; ++i) {
    schemeOk = isAlnum(rest[i]) || rest[i] == '+' || rest[i] == '-' || rest[i] == '.';
  }
  if (!schemeOk) return fail(p.fault("missing protocol scheme"));
  u.scheme = asciiLower(rest.substr(0, colon));
  rest = rest.substr(colon + 1);
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (!rest.starts_with("//")) return fail(p.fault("missing \"//\" after scheme"));
  rest.remove_prefix(2);
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (auto auth = p.parseAuthority(authority, u); !auth) return fail(auth.error());
  if (slash != std::string_view::npos) {
    auto path = p.unescape(rest.substr(slash), Mode::Path);
    if (!path) return fail(path.error());
    u.path = *path;
  }
  if (hash != std::string_view::npos) {
    if (auto frag = p.unescape(text.substr(hash + 1), Mode::Fragment); !frag) return fail(frag.error());
  }
  return u;
}

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view raw) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!raw.empty()) {
    auto amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    auto eq = pair.find('=');
    std::string key, value;
    if (decode(pair.substr(0, eq), Mode::Query, key) ||
        decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), Mode::Query, value)) {
      continue;
    }
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

std::optional<std::string> queryValue(std::string_view rawQuery, std::string_view key) {
  for (auto& [k, v] : parseQuery(rawQuery)) {
    if (k == key) return v;
  }
  return std::nullopt;
}

}  // namespace base
