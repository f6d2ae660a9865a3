// SPDX-License-Identifier: Apache-2.0
#pragma once
// The oracle's own reading of what a fake server sends, to tell which answer
// belongs to which query: after the startup exchange's ReadyForQuery, each
// answer runs to a ReadyForQuery of its own. A result the client hands the
// k-th query must be the k-th answer's: the columns of its last
// RowDescription, and as many rows as DataRows follow that one. A client
// that gives a query another query's answer fails here, as long as the
// answers differ (the seeds' answers all have columns of their own).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pg/result.hpp"

namespace fuzz {

struct AnswerShape {
  std::vector<std::string> cols;
  size_t rows = 0;
};

inline uint32_t bigEndian32(std::string_view b) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
  return v;
}

// The column names of a RowDescription, nothing when it does not parse.
inline std::optional<std::vector<std::string>> columnNames(std::string_view p) {
  if (p.size() < 2) return std::nullopt;
  size_t count = static_cast<unsigned char>(p[0]) << 8 | static_cast<unsigned char>(p[1]);
  p.remove_prefix(2);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    size_t zero = p.find('\0');
    if (zero == std::string_view::npos || p.size() - zero - 1 < 18) return std::nullopt;
    names.emplace_back(p.substr(0, zero));
    p.remove_prefix(zero + 1 + 18);
  }
  return names;
}

// Every answer in the server's bytes, in order, up to the first message
// whose framing fails (which ends the client's session too).
inline std::vector<AnswerShape> answerShapes(std::string_view bytes) {
  std::vector<AnswerShape> answers;
  bool started = false;    // past the startup exchange
  bool described = false;  // a RowDescription came in this answer
  AnswerShape current;
  while (bytes.size() >= 5) {
    const char type = bytes[0];
    const uint32_t length = bigEndian32(bytes.substr(1));
    if (length < 4 || length - 4 > (uint32_t{1} << 30) || bytes.size() - 1 < length) break;
    std::string_view payload = bytes.substr(5, length - 4);
    bytes.remove_prefix(1 + length);
    if (!started) {
      started = type == 'Z';
      continue;
    }
    if (type == 'T') {
      // A row description that does not parse fails its query alone: the
      // client reads on to the answer's ReadyForQuery, so the answer keeps
      // its place and the next query gets the next answer.
      auto names = columnNames(payload);
      current = AnswerShape{names ? std::move(*names) : std::vector<std::string>{}, 0};
      described = names.has_value();
    } else if (type == 'D' && described) {
      ++current.rows;
    } else if (type == 'Z') {
      answers.push_back(std::move(current));
      current = AnswerShape{};
      described = false;
    }
  }
  return answers;
}

// Aborts unless r, the result of the k-th query, has the k-th answer's shape.
inline void checkAnswer(const std::vector<AnswerShape>& answers, size_t k, const pg::Result& r) {
  if (k >= answers.size()) {
    std::fprintf(stderr, "query %zu got a result, but the server sent %zu whole answers\n", k, answers.size());
    std::abort();
  }
  if (r.cols != answers[k].cols || r.rows.size() != answers[k].rows) {
    std::fprintf(stderr, "query %zu got %zu columns and %zu rows; its answer has %zu columns and %zu rows\n", k,
                 r.cols.size(), r.rows.size(), answers[k].cols.size(), answers[k].rows);
    std::abort();
  }
}

}  // namespace fuzz
