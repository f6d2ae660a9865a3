// SPDX-License-Identifier: Apache-2.0
#include "pg/openssl.hpp"

#include <openssl/err.h>

namespace pg::openssl {

std::string takeErrorText(const char* fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  std::string text = "tls: ";
  if (code == 0) return text + fallback;
  if (const char* reason = ERR_reason_error_string(code)) return text + reason;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return text + buf;
}

}  // namespace pg::openssl
