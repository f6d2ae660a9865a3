// SPDX-License-Identifier: Apache-2.0
#include "base/quote.hpp"
#include "inspect/review/hba_lines.hpp"
#include "inspect/review/judges.hpp"
#include "inspect/text/numbers.hpp"
#include "inspect/review/sql_text.hpp"

namespace inspect::judges {
namespace {

using enum Severity;

HbaLine lineAt(const Rows<Id::Hba>& t, size_t r) {
  return {t.text(r, "type"), t.text(r, "database"), t.text(r, "users"), t.text(r, "address"), t.text(r, "netmask")};
}

// The first valid line before row r that takes every connection row r
// would match.
std::optional<size_t> shadowedBy(const Rows<Id::Hba>& t, size_t r) {
  HbaLine line = lineAt(t, r);
  for (size_t e = 0; e < r; ++e) {
    if (t.text(e, "error").empty() && shadows(lineAt(t, e), line)) return e;
  }
  return std::nullopt;
}


void hba(const Context&, const Rows<Id::Hba>& t, Verdict& out) {
  for (size_t r = 0; r < t.size(); ++r) {
    std::string_view method = t.text(r, "auth_method");
    std::string_view error = t.text(r, "error");
    HbaLine line = lineAt(t, r);
    if (!error.empty()) {
      add(out, r, Warning, "the server rejected this line: " + std::string(error));
      continue;
    }
    if (auto earlier = shadowedBy(t, r)) {
      // "The pg_hba.conf File": the first line that matches a connection
      // decides, so this one never does.
      add(out, r, Suggestion,
          "never used: line " + std::string(t.text(*earlier, "line_number")) + " takes every connection it matches");
      continue;
    }
    if (method == "trust") {
      // "Trust Authentication": whoever reaches the server may connect as
      // any role the line lists; over the network that is anyone there.
      if (fromOwnMachine(line)) {
        add(out, r, Warning, "every user of the server's machine may connect without a password");
      } else {
        add(out, r, Critical, "anyone from " + addressText(line) + " may connect without a password");
      }
    } else if (method == "password") {
      // "Password Authentication": the password is sent in clear text;
      // only over a network does that expose it on the way.
      if (line.type == "hostssl" || fromOwnMachine(line)) {
        add(out, r, Suggestion, "the server receives the password in clear text");
      } else {
        add(out, r, Warning, "passwords travel in clear text over the network");
      }
    } else if (method == "md5") {
      // Same chapter: MD5 is deprecated; scram-sha-256 is the secure method.
      add(out, r, Suggestion, "md5 is deprecated; use scram-sha-256");
    }
  }
}

void md5Roles(const Context&, const Rows<Id::Md5Roles>& t, Verdict& out) {
  // "Password Authentication": an MD5 hash is weaker than a SCRAM verifier
  // and is deprecated; the role's password set again under
  // password_encryption = scram-sha-256 is stored as a verifier. Only a
  // person can type it, so the fix is a comment.
  for (size_t r = 0; r < t.size(); ++r) {
    auto role = metaArgument(t.text(r, "role"));
    add(out, r, Warning, t.isTrue(r, "superuser") ? "a superuser" : "",
        role ? "-- in psql, typed by hand once password_encryption is scram-sha-256 (from a script\n"
               "-- \\password reads an empty answer and clears the password):\n-- \\password " + *role
             : "-- the role " + base::quote(t.text(r, "role")) +
                   " needs its password set by hand: its name holds a control character, which would end a "
                   "\\password line");
  }
}

void superusers(const Context&, const Rows<Id::Superusers>& t, Verdict& out) {
  // Established practice: one administrative superuser, narrower roles for
  // everything else ("Predefined Roles").
  if (t.size() <= 1) return;
  for (size_t r = 0; r < t.size(); ++r) {
    add(out, r, Information, "",
        "-- once it holds the narrower rights it needs:\n" +
            commentedOut("ALTER ROLE " + quoteIdent(t.text(r, "role")) + " NOSUPERUSER;"));
  }
}

void publicSchema(const Context&, const Rows<Id::PublicSchema>& t, Verdict& out) {
  // "Schemas: Usage Patterns": revoke CREATE on public from PUBLIC (the
  // default since PostgreSQL 15).
  for (size_t r = 0; r < t.size(); ++r) {
    if (t.isTrue(r, "open")) add(out, r, Warning, "", "REVOKE CREATE ON SCHEMA public FROM PUBLIC;");
  }
}

}  // namespace

std::span<const AreaJudge> accessJudges() {
  static constexpr AreaJudge kJudges[] = {
      judgeOf<Id::Hba, hba>(),
      judgeOf<Id::Md5Roles, md5Roles>(),
      judgeOf<Id::Superusers, superusers>(),
      judgeOf<Id::PublicSchema, publicSchema>(),
  };
  return kJudges;
}

}  // namespace inspect::judges
