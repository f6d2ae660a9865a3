// SPDX-License-Identifier: Apache-2.0
#pragma once
// A server ErrorResponse as a value. It travels as the detail of a
// base::Error, so that its SQLSTATE stays reachable through any prefix.
#include <string>

#include "base/error.hpp"

namespace pg {

struct PgError {
  std::string severity;  // S
  std::string code;      // C, the SQLSTATE
  std::string message;   // M
  std::string detail;    // D

  // "SEVERITY: message (SQLSTATE code)", then " – detail" when there is one.
  std::string text() const {
    std::string t = severity + ": " + message + " (SQLSTATE " + code + ")";
    if (!detail.empty()) t += " \u2013 " + detail;
    return t;
  }
};

// The error a server's ErrorResponse ends an operation with.
inline base::Error serverError(PgError e) {
  std::string text = e.text();
  return base::Error::withDetail(std::move(text), std::move(e));
}

// The server error in err's chain, or null.
inline const PgError* findPgError(const base::Error& err) { return err.detail<PgError>(); }

}  // namespace pg
