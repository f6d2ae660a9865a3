#pragma once
// A server ErrorResponse as a value. Kept free of other project headers so
// the generic error type can carry it.
#include <string>

namespace pg {

struct PgError {
  std::string Severity;  // S
  std::string Code;      // C, the SQLSTATE
  std::string Message;   // M
  std::string Detail;    // D

  // "SEVERITY: message (SQLSTATE code)", then " – detail" when there is one.
  std::string text() const {
    std::string t = Severity + ": " + Message + " (SQLSTATE " + Code + ")";
    if (!Detail.empty()) t += " \u2013 " + Detail;
    return t;
  }
};

}  // namespace pg
