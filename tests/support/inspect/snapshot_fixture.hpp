// SPDX-License-Identifier: Apache-2.0
#pragma once
// Snapshots for the inspector's tests, made by the collector's own writer so
// that the reader is always fed the document the collector writes.
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "inspect/read/reader.hpp"
#include "snapshot/snapshot_json.hpp"
#include "support/result_rows.hpp"

namespace inspecttest {

using testsupport::Rows;

inline snapshot::QResult ok(std::vector<std::string> cols, Rows rows) {
  return testsupport::makeResult(std::move(cols), std::move(rows));
}

inline snapshot::QResult failed(std::string code, std::string message) {
  return std::unexpected(snapshot::QError{std::move(code), std::move(message)});
}

// A primary of version 16.4 read by a superuser, without checks.
inline snapshot::Snapshot primary() {
  snapshot::Snapshot s;
  s.collectedAt = "2025-03-14T09:26:53Z";
  s.host = "db1.example.com";
  s.meta = {"16.4", 160004, false, true, true, "postgres", true, 2140};
  return s;
}

inline snapshot::Database& addDatabase(snapshot::Snapshot& s, std::string name) {
  if (!s.databases) s.databases.emplace();
  s.databases->push_back({std::move(name), "", snapshot::Results{}});
  return s.databases->back();
}

inline inspect::Document parsed(const snapshot::Snapshot& s) {
  auto doc = inspect::parseSnapshot(snapshot::marshalJson(s));
  if (!doc) throw std::runtime_error(doc.error().text());
  return std::move(*doc);
}

}  // namespace inspecttest
