// SPDX-License-Identifier: Apache-2.0
// The built program's upload, end to end: collect, write, confirm, send to a
// scripted service, print its verdict.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "peers/http_service.hpp"
#include "support/gunzip.hpp"
#include "support/program.hpp"
#include "support/testenv.hpp"

namespace {

using nlohmann::json;

TEST(Upload, SendsTheFileOrLeavesIt) {
  peers::HttpService service;
  const json created = {{"status", 201},
                        {"body", R"({"id":"s-1","summary_url":"https://r.example/s/1","score":87,"grade":"B",)"
                                 R"("counts":{"critical":1,"warning":4,"info":12}})"}};
  const json refused = {{"status", 400}, {"body", R"({"error":"snapshot too old"})"}};
  const std::string saved = "This file is exactly what would be uploaded.\n";
  const struct {
    const char* name;
    bool yes;
    json answer;
    int status;
    std::string tail;  // what follows the summary on standard output
    std::string err;
    std::string unread;
    bool sent;
  } cases[] = {
      {"-yes", true, created, 0,
       "\nBrivane Ostrel score: 87/100 (B) \u2013 1 critical, 4 warnings, 12 suggestions\n"
       "Your summary: https://r.example/s/1\n"
       "The full report with recommendations will be sent to x@example.com.\n",
       "", "n\n", true},
      {"declined", false, created, 0, "\nUpload this file to " + service.url() + "? [y/N] Not uploaded.\n", "", "",
       false},
      {"refused", true, refused, 1, "", "brivane-ostrel: upload failed: 400 Bad Request: snapshot too old\n", "n\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.script({{"/api/v1/snapshots", c.answer}});  // also forgets earlier requests
    testsupport::WorkDir wd;
    std::vector<std::string> args =
        testsupport::serverArgs(testenv::fact("PGTEST_HOST"), testenv::fact("PGTEST_SUPERUSER"));
    args.insert(args.end(), {"-upload", "-email", "x@example.com", "-server", service.url()});
    if (c.yes) args.push_back("-yes");
    auto r = testsupport::runIn(wd, args, {}, "n\n");

    EXPECT_EQ(r.status, c.status);
    // Progress lines first, then whatever the upload adds.
    EXPECT_TRUE(r.err.ends_with("\u2026\n" + c.err)) << r.err;
    ASSERT_NE(r.out.find(saved), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.find(saved) + saved.size()), c.tail);
    EXPECT_EQ(r.unread, c.unread);
    // The file stays, whatever happens to the upload.
    ASSERT_EQ(wd.entries().size(), 1u);
    const std::string file = wd.read(wd.entries()[0]);

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(requests[0].method, "POST");
      EXPECT_EQ(requests[0].target, "/api/v1/snapshots");
      auto body = testsupport::gunzip(requests[0].body);
      ASSERT_TRUE(body.has_value());
      EXPECT_TRUE(*body == file) << "the upload differs from the file";
    }
  }
}

}  // namespace
