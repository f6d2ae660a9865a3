// SPDX-License-Identifier: Apache-2.0
#pragma once
// machine/: the formats for programs: JSON documents, the plugin line, the metrics.
//
// The review as a JSON document for scripts: the snapshot it came from, the
// findings with their rows and fix SQL, what the configuration hid, what was
// not collected, and the checks that found nothing. Its form is described by
// docs/findings-1.schema.json; a later version only adds members.
#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/machine/json_page.hpp"
#include "inspect/read/document.hpp"
#include "inspect/review/findings.hpp"
#include "inspect/text/page_out.hpp"

namespace inspect {

// The value of the document's "format_version".
inline constexpr int64_t kFindingsFormat = 1;

// Hands the document to sink in pieces as it is made. generator: the
// program that writes it, with its version ("brivane-ostrel-inspect 1.0.0").
// Ends with a line break.
void writeJson(const Document& d, const Review& r, std::string_view generator, const PageSink& sink);
// The same document as one string (for tests and fuzzing).
std::string renderJson(const Document& d, const Review& r, std::string_view generator);

// The same document as a value of the page's, where a larger document holds it.
void writeJson(JsonPage& page, const Document& d, const Review& r, std::string_view generator);

}  // namespace inspect
