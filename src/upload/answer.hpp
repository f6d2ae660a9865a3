// SPDX-License-Identifier: Apache-2.0
#pragma once
// The analysis service's answer to an upload.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace upload {

struct UploadResponse {
  std::string id;
  std::string summaryUrl;
  std::int64_t score = 0;
  std::string grade;
  std::map<std::string, std::int64_t> counts;
  std::string error;  // the service's reason for refusing an upload
};

// Decodes one JSON object. Keys match the fields ("id", "summary_url", "score",
// "grade", "counts", "error") without regard to case, an exact match first;
// other keys are ignored and null leaves a field empty. Invalid UTF-8 bytes
// and lone surrogate escapes read as U+FFFD, one each. None for anything else:
// not JSON, data after the value, a value of the wrong type (a fractional or
// quoted score, a count that is no integer, an integer out of range).
std::optional<UploadResponse> decodeAnswer(std::string_view body);

}  // namespace upload
