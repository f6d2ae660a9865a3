// SPDX-License-Identifier: Apache-2.0
#include "pg/auth.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "pg/wipe.hpp"

namespace pg {

namespace {

constexpr std::string_view kMechanism = "SCRAM-SHA-256";

std::unexpected<base::Error> missingPassword() {
  return base::fail("server requested a password, but none was given (set PGPASSWORD or use ~/.pgpass)");
}

// MD5 of the concatenated parts in hexadecimal. The parts and the first
// digest (the hash the server stores) are secrets: they pass through memory
// that is wiped.
base::Expected<std::string> md5Hex(std::initializer_list<std::string_view> parts) {
  size_t total = 0;
  for (std::string_view p : parts) total += p.size();
  std::string data;
  data.reserve(total);
  for (std::string_view p : parts) data += p;
  std::array<unsigned char, EVP_MAX_MD_SIZE> sum;
  size_t len = 0;
  const bool ok = EVP_Q_digest(nullptr, "MD5", nullptr, data.data(), data.size(), sum.data(), &len);
  wipe(data);
  if (!ok) return base::fail("MD5 authentication: MD5 is not available");
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * len);
  for (size_t i = 0; i < len; ++i) {
    out += hex[sum[i] >> 4];
    out += hex[sum[i] & 15];
  }
  wipe(sum);
  return out;
}

base::Expected<std::optional<std::string>> answerMd5(const AuthExchange& ex, std::string_view data) {
  if (data.size() < 4) return base::fail("MD5 authentication request without salt");
  auto inner = md5Hex({ex.password, ex.user});
  if (!inner) return std::unexpected(inner.error());
  auto outer = md5Hex({*inner, data.substr(0, 4)});
  wipe(*inner);
  if (!outer) return std::unexpected(outer.error());
  return "md5" + *outer + '\0';
}

// The password and a zero byte, in one allocation (growing would free a copy).
std::string cleartextAnswer(std::string_view password) {
  std::string answer;
  answer.reserve(password.size() + 1);
  answer += password;
  answer += '\0';
  return answer;
}

// The offered mechanisms: zero-terminated names.
std::vector<std::string_view> mechanisms(std::string_view data) {
  while (data.ends_with('\0')) data.remove_suffix(1);
  std::vector<std::string_view> names;
  for (size_t pos = 0; pos <= data.size();) {
    size_t end = data.find('\0', pos);
    if (end == std::string_view::npos) end = data.size();
    names.push_back(data.substr(pos, end - pos));
    pos = end + 1;
  }
  return names;
}

base::Expected<std::optional<std::string>> answerSasl(AuthExchange& ex, std::string_view data) {
  auto offered = mechanisms(data);
  if (std::find(offered.begin(), offered.end(), kMechanism) == offered.end()) {
    std::string list;
    for (auto name : offered) list += (list.empty() ? "" : " ") + std::string(name);
    return base::fail("unsupported SASL mechanisms [" + list + "]");
  }
  auto s = newScram();
  if (!s) return std::unexpected(s.error());
  ex.scram = std::move(*s);
  ex.serverVerified = false;
  std::string first = clientFirst(*ex.scram);
  std::string msg(kMechanism);
  msg += '\0';
  for (int shift = 24; shift >= 0; shift -= 8) msg += static_cast<char>(first.size() >> shift & 0xff);
  return msg + first;
}

}  // namespace

base::Expected<std::optional<std::string>> answerPasswordRequest(AuthExchange& ex, uint32_t code,
                                                                 std::string_view data) {
  switch (code) {
    case 3:
      if (ex.password.empty()) return missingPassword();
      return cleartextAnswer(ex.password);
    case 5:
      if (ex.password.empty()) return missingPassword();
      return answerMd5(ex, data);
    case 10:
      if (ex.password.empty()) return missingPassword();
      return answerSasl(ex, data);
    case 11: {
      if (!ex.scram) return base::fail("unexpected SASLContinue");
      auto final = clientFinal(*ex.scram, ex.password, data, ex.deadline);
      if (!final) return std::unexpected(final.error());
      return std::move(*final);
    }
    case 12:
      if (!ex.scram || !verifyServer(*ex.scram, data)) return base::fail("SCRAM: server signature verification failed");
      ex.serverVerified = true;
      return std::nullopt;
    default:  // the startup exchange hands over only the codes above
      return base::fail("authentication request " + std::to_string(code) + " is not a password request");
  }
}

base::Expected<void> acceptAuthenticationOk(const AuthExchange& ex) {
  if (ex.scram && !ex.serverVerified) {
    return base::fail("SCRAM: server finished authentication without proving its signature");
  }
  return {};
}

}  // namespace pg
