// SPDX-License-Identifier: Apache-2.0
#pragma once
// A document written out whole, every member and cell, each text with its
// length: two documents are alike exactly when their texts are equal.
#include <string>
#include <string_view>

#include "inspect/read/document.hpp"

namespace inspecttest {

inline void putText(std::string& out, std::string_view v) {
  out += std::to_string(v.size());
  out += ':';
  out += v;
  out += ' ';
}

inline void putResults(std::string& out, const inspect::CheckResults& results) {
  for (const inspect::CheckResult& c : results) {
    putText(out, c.name);
    out += c.check ? std::to_string(static_cast<int>(*c.check)) : "-";
    if (c.error) {
      out += " error ";
      putText(out, c.error->code);
      putText(out, c.error->message);
    }
    if (c.table) {
      out += " table ";
      for (const std::string& col : c.table->columns()) putText(out, col);
      out += '|';
      for (size_t r = 0; r < c.table->rowCount(); ++r) {
        for (size_t i = 0; i < c.table->columns().size(); ++i) {
          auto cell = c.table->cell(r, i);
          cell ? putText(out, *cell) : void(out += "null ");
        }
        out += '/';
      }
    }
    out += '\n';
  }
}

inline std::string documentText(const inspect::Document& d) {
  std::string out = std::to_string(d.format) + " ";
  for (std::string_view v : {std::string_view(d.collector), std::string_view(d.collectedAt), std::string_view(d.host),
                             std::string_view(d.client), std::string_view(d.email)}) {
    putText(out, v);
  }
  out += std::to_string(d.noQueryText) + " " + std::to_string(d.ramBytes) + "\nmeta ";
  const inspect::Meta& m = d.meta;
  putText(out, m.serverVersion);
  putText(out, m.connectedAs);
  out += std::to_string(m.versionNum) + " " + std::to_string(m.inRecovery) + std::to_string(m.superuser) +
         std::to_string(m.statsPriv) + std::to_string(m.tls) + " " + std::to_string(m.durationMs) + "\ncluster\n";
  putResults(out, d.cluster);
  for (const inspect::DatabaseSection& db : d.databases) {
    out += "database ";
    putText(out, db.name);
    if (db.connectError) putText(out, *db.connectError);
    out += '\n';
    putResults(out, db.results);
  }
  return out;
}

}  // namespace inspecttest
