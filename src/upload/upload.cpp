// SPDX-License-Identifier: Apache-2.0
#include "upload/upload.hpp"

#include <chrono>
#include <iostream>

#include "base/gzip.hpp"
#include "base/program.hpp"
#include "base/quote.hpp"
#include "base/text.hpp"
#include "base/url_redact.hpp"
#include "base/utf8.hpp"
#include "upload/http_client.hpp"

namespace upload {
namespace {

constexpr std::string_view kPath = "/api/v1/snapshots";
constexpr std::chrono::seconds kTimeout{60};
constexpr std::size_t kMaxAnswer = 1 << 20;

std::int64_t count(const UploadResponse& r, const std::string& key) {
  auto it = r.counts.find(key);
  return it == r.counts.end() ? 0 : it->second;
}

}  // namespace

bool confirm(const std::string& prompt, std::istream& in, std::ostream& out) {
  out << prompt << std::flush;
  std::string line;
  std::getline(in, line);  // the end of the input or a read error keeps what was read
  std::string answer = base::asciiLower(base::trimSpace(line));
  return answer == "y" || answer == "yes";
}

base::Expected<UploadResponse> uploadSnapshot(const std::string& server, const std::string& bytes) {
  auto body = base::gzip(bytes);
  if (!body) return base::fail(body.error());
  std::string url = server;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += kPath;

  const std::string userAgent =
      "User-Agent: " + std::string(base::kProgramName) + "/" + std::string(base::kVersion);
  auto answer =
      httpPost(url, {"Content-Type: application/json", "Content-Encoding: gzip", userAgent}, *body, kTimeout, kMaxAnswer);
  if (!answer) return base::fail(answer.error());
  auto r = decodeAnswer(answer->body);
  if (r && answer->code == 201) return *r;
  if (r && !r->error.empty()) return base::fail(answer->status + ": " + r->error);
  return base::fail("server returned " + answer->status);
}

base::Expected<void> uploadStep(const std::string& server, const std::string& body, bool yes, const std::string& email,
                                std::istream& in, std::ostream& out) {
  // The prompt shows where the file goes, but never a password in that URL.
  if (!yes && !confirm("\nUpload this file to " + base::terminalSafe(base::redactUrl(server)) + "? [y/N] ", in, out)) {
    out << "Not uploaded.\n";
    return {};
  }
  auto r = uploadSnapshot(server, body);
  if (!r) return base::fail(base::Error::wrap("upload failed", std::move(r.error())));
  // The service's texts reach the terminal escaped.
  out << "\nBrivane Ostrel score: " << r->score << "/100 (" << base::terminalSafe(r->grade) << ") \u2013 "
      << count(*r, "critical") << " critical, " << count(*r, "warning") << " warnings, " << count(*r, "info")
      << " suggestions\n"
      << "Your summary: " << base::terminalSafe(r->summaryUrl) << "\n"
      << "The full report with recommendations will be sent to " << base::terminalSafe(email) << ".\n";
  return {};
}

}  // namespace upload
