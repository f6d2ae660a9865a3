// SPDX-License-Identifier: Apache-2.0
#include "upload/answer.hpp"

#include <gtest/gtest.h>

namespace {

using upload::UploadResponse;

void expectSame(const UploadResponse& got, const UploadResponse& want) {
  EXPECT_EQ(got.id, want.id);
  EXPECT_EQ(got.summaryUrl, want.summaryUrl);
  EXPECT_EQ(got.score, want.score);
  EXPECT_EQ(got.grade, want.grade);
  EXPECT_EQ(got.counts, want.counts);
  EXPECT_EQ(got.error, want.error);
}

UploadResponse withScore(std::int64_t score) {
  UploadResponse r;
  r.score = score;
  return r;
}

UploadResponse withGrade(std::string grade) {
  UploadResponse r;
  r.score = 87;
  r.grade = std::move(grade);
  return r;
}

TEST(DecodeAnswer, Decodes) {
  const struct {
    const char* body;
    UploadResponse want;
  } cases[] = {
      {R"({"id":"s1","summary_url":"https://r.example/s/1","score":87,"grade":"B",
           "counts":{"critical":1,"warning":2,"info":3},"error":"late"})",
       {"s1", "https://r.example/s/1", 87, "B", {{"critical", 1}, {"warning", 2}, {"info", 3}}, "late"}},
      // Keys match without regard to case.
      {R"({"ID":"a","Summary_URL":"u","SCORE":5,"Grade":"C","COUNTS":{"critical":1},"ERROR":"e"})",
       {"a", "u", 5, "C", {{"critical", 1}}, "e"}},
      // The exact key wins wherever it stands; among the others the last one.
      {R"({"score":1,"Score":2})", withScore(1)},
      {R"({"Score":2,"score":1})", withScore(1)},
      {R"({"SCORE":1,"Score":2})", withScore(2)},
      // Unknown keys, whatever they hold, are ignored.
      {R"({"x":[1,{"y":null}],"scores":9,"score":3,"counts_total":1.5})", withScore(3)},
      // Null leaves the zero value; a null count is a zero count.
      {R"({"id":null,"score":null,"grade":null,"counts":null,"error":null})", {}},
      {R"({"counts":{"critical":null}})", {"", "", 0, "", {{"critical", 0}}, ""}},
      {" \n{\"score\":-9223372036854775808}\r\n", withScore(INT64_MIN)},
      {R"({"score":9223372036854775807})", withScore(INT64_MAX)},
      {"null", {}},
      // A bad character in a text reads as U+FFFD: each invalid byte, each lone surrogate.
      {"{\"score\":87,\"grade\":\"B\xff\"}", withGrade("B\uFFFD")},
      {"{\"score\":87,\"grade\":\"\xe2\x82\xed\xa0\x80!\"}", withGrade("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD!")},
      {R"({"score":87,"grade":"\ud800"})", withGrade("\uFFFD")},
      {R"({"score":87,"grade":"\uDC00B"})", withGrade("\uFFFDB")},
      {R"({"score":87,"grade":"\ud800\u0041\ud800"})", withGrade("\uFFFDA\uFFFD")},
      {R"({"score":87,"grade":"\uD800\uD83D\uDE00\uDE00"})", withGrade("\uFFFD\U0001F600\uFFFD")},
      {R"({"score":87,"grade":"\\ud800\\\udc00"})", withGrade("\\ud800\\\uFFFD")},
      {R"({"score":87,"gr\udc00de":1,"grade":"B"})", withGrade("B")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto got = upload::decodeAnswer(c.body);
    ASSERT_TRUE(got.has_value());
    expectSame(*got, c.want);
  }
}

TEST(DecodeAnswer, Rejects) {
  const char* cases[] = {
      "",
      "  \n",
      R"({"score":1)",
      R"({"score":1} x)",
      "{} {}",
      "[]",
      R"("score")",
      "<html><body>Internal Server Error</body></html>",
      R"({"score":87.5})",
      R"({"score":87.0})",
      R"({"score":1e2})",
      R"({"score":"87"})",
      R"({"score":true})",
      R"({"score":9223372036854775808})",
      R"({"score":-9223372036854775809})",
      R"({"counts":{"critical":1.5}})",
      R"({"counts":{"critical":"1"}})",
      R"({"counts":[1,2]})",
      R"({"grade":5})",
      R"({"summary_url":{}})",
      R"({"error":false})",
      // Mending a bad character mends nothing else.
      R"({"grade":"\ud800","score":"87"})",
      R"({"grade":"\ud800)",
      R"({"grade":"\ud800\u12"})",
      R"({"grade":"\ud800"} x)",
      "{\"score\":87}\xff",
      "{\"score\":\xff" "87}",
  };
  for (const char* body : cases) EXPECT_FALSE(upload::decodeAnswer(body).has_value()) << body;
}

}  // namespace
