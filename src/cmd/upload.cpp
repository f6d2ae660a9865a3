#include "cmd/upload.hpp"

#include <cctype>
#include <chrono>
#include <iostream>

#include "base/gzip.hpp"
#include "base/quote.hpp"
#include "base/url_redact.hpp"
#include "base/utf8.hpp"
#include "cmd/fatal.hpp"
#include "cmd/http_post.hpp"

namespace cmd {
namespace {

constexpr std::string_view kPath = "/api/v1/snapshots";
constexpr std::chrono::seconds kTimeout{60};
constexpr std::size_t kMaxAnswer = 1 << 20;

std::int64_t count(const uploadResponse& r, const std::string& key) {
  auto it = r.Counts.find(key);
  return it == r.Counts.end() ? 0 : it->second;
}

}  // namespace

bool confirm(const std::string& prompt, std::istream& in, std::ostream& out) {
  out << prompt << std::flush;
  std::string line;
  std::getline(in, line);  // the end of the input or a read error keeps what was read
  std::string answer(base::trimSpace(line));
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "y" || answer == "yes";
}

base::Expected<uploadResponse> uploadSnapshot(const std::string& server, const std::string& bytes) {
  auto body = base::gzip(bytes);
  if (!body) return base::fail(body.error());
  std::string url = server;
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += kPath;

  auto answer = httpPost(url,
                         {"Content-Type: application/json", "Content-Encoding: gzip",
                          "User-Agent: brivane-ostrel/1.0.0"},
                         *body, kTimeout, kMaxAnswer);
  if (!answer) return base::fail(answer.error());
  auto r = decodeAnswer(answer->body);
  if (r && answer->code == 201) return *r;
  if (r && !r->Error.empty()) return base::fail(answer->status + ": " + r->Error);
  return base::fail("server returned " + answer->status);
}

void uploadStep(const std::string& server, const std::string& body, bool yes, const std::string& email) {
  // The prompt shows where the file goes, but never a password in that URL.
  if (!yes &&
      !confirm("\nUpload this file to " + base::terminalSafe(base::redactURL(server)) + "? [y/N] ", std::cin, std::cout)) {
    std::cout << "Not uploaded.\n";
    return;
  }
  auto r = uploadSnapshot(server, body);
  if (!r) fatal("upload failed: " + r.error().text());
  // The service's texts reach the terminal escaped.
  std::cout << "\nBrivane Ostrel score: " << r->Score << "/100 (" << base::terminalSafe(r->Grade) << ") \u2013 "
            << count(*r, "critical") << " critical, " << count(*r, "warning") << " warnings, " << count(*r, "info")
            << " suggestions\n"
            << "Your summary: " << base::terminalSafe(r->SummaryURL) << "\n"
            << "The full report with recommendations will be sent to " << base::terminalSafe(email) << ".\n";
}

}  // namespace cmd
