// SPDX-License-Identifier: Apache-2.0
#include "snapshot/snapshot_json.hpp"

#include <sys/mman.h>

#include <cstdint>

#include "base/json_writer.hpp"
#include "snapshot/keys.hpp"
#include "snapshot/result_json.hpp"

namespace snapshot {
namespace {

// Nesting depths of the result objects in the document.
constexpr size_t kClusterResultDepth = 3;   // root > "cluster" > check > "result"
constexpr size_t kDatabaseResultDepth = 5;  // root > "databases" > database > "results" > check > "result"
// Generous allowance for the fixed members around the variable texts.
constexpr size_t kFixedBytes = 512;
constexpr size_t kPerEntryBytes = 64;

void writeQResult(base::JsonWriter& w, const QResult& q) {
  w.beginObject();
  if (q) {
    w.key(key::kResult);
    writeResult(w, *q);
  } else {
    w.key(key::kError);
    w.beginObject();
    if (!q.error().code.empty()) {
      w.key(key::kCode);
      w.string(q.error().code);
    }
    w.key(key::kMessage);
    w.string(q.error().message);
    w.endObject();
  }
  w.endObject();
}

void writeResults(base::JsonWriter& w, const Results& results) {
  w.beginObject();
  for (const auto& [name, q] : results) {
    w.key(name);
    writeQResult(w, q);
  }
  w.endObject();
}

void writeDatabase(base::JsonWriter& w, const Database& d) {
  w.beginObject();
  w.key(key::kName);
  w.string(d.name);
  if (!d.error.empty()) {
    w.key(key::kError);
    w.string(d.error);
  }
  if (d.results && !d.results->empty()) {
    w.key(key::kResults);
    writeResults(w, *d.results);
  }
  w.endObject();
}

void writeOptions(base::JsonWriter& w, const Options& o) {
  w.beginObject();
  w.key(key::kNoQueryText);
  w.boolean(o.noQueryText);
  if (o.ramBytes != 0) {
    w.key(key::kRamBytes);
    w.integer(o.ramBytes);
  }
  w.endObject();
}

void writeMeta(base::JsonWriter& w, const Meta& m) {
  w.beginObject();
  w.key(key::kServerVersion);
  w.string(m.serverVersion);
  w.key(key::kVersionNum);
  w.integer(m.versionNum);
  w.key(key::kInRecovery);
  w.boolean(m.inRecovery);
  w.key(key::kSuperuser);
  w.boolean(m.superuser);
  w.key(key::kStatsPriv);
  w.boolean(m.statsPriv);
  w.key(key::kConnectedAs);
  w.string(m.connectedAs);
  w.key(key::kTls);
  w.boolean(m.tls);
  w.key(key::kDurationMs);
  w.integer(m.durationMs);
  w.endObject();
}

size_t resultsSizeHint(const Results& results, size_t resultDepth) {
  size_t n = 0;
  for (const auto& [name, q] : results) {
    n += name.size() + kPerEntryBytes + resultDepth;
    if (q) n += resultJsonSize(*q, resultDepth);
    else n += q.error().code.size() + q.error().message.size() + kPerEntryBytes;
  }
  return n;
}

// Close to the document's size when little needs escaping, so that the
// buffer is allocated once.
size_t sizeHint(const Snapshot& s) {
  size_t n = kFixedBytes + s.collector.size() + s.collectedAt.size() + s.host.size() + s.client.size() +
             s.email.size() + s.meta.serverVersion.size() + s.meta.connectedAs.size();
  n += resultsSizeHint(s.cluster, kClusterResultDepth);
  if (s.databases) {
    for (const auto& d : *s.databases) {
      n += d.name.size() + d.error.size() + kPerEntryBytes;
      if (d.results) n += resultsSizeHint(*d.results, kDatabaseResultDepth);
    }
  }
  return n;
}

// A large document goes into fresh memory that is touched once, page by
// page; huge pages there save most of the page faults, which otherwise cost
// more than the writing. A refusal only costs speed.
void adviseHugePages(const std::string& buf) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  auto start = reinterpret_cast<uintptr_t>(buf.data());
  uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  uintptr_t end = (start + buf.capacity()) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

std::string marshalJson(const Snapshot& s) {
  std::string out;
  size_t hint = sizeHint(s);
  out.reserve(hint + hint / 8);  // room for escapes
  adviseHugePages(out);
  base::JsonWriter w(out);
  w.beginObject();
  w.key(key::kFormat);
  w.integer(s.format);
  w.key(key::kCollector);
  w.string(s.collector);
  w.key(key::kCollectedAt);
  w.string(s.collectedAt);
  w.key(key::kHost);
  w.string(s.host);
  if (!s.client.empty()) {
    w.key(key::kClient);
    w.string(s.client);
  }
  if (!s.email.empty()) {
    w.key(key::kEmail);
    w.string(s.email);
  }
  w.key(key::kOptions);
  writeOptions(w, s.options);
  w.key(key::kMeta);
  writeMeta(w, s.meta);
  w.key(key::kCluster);
  writeResults(w, s.cluster);
  w.key(key::kDatabases);
  if (s.databases) {
    w.beginArray();
    for (const auto& d : *s.databases) writeDatabase(w, d);
    w.endArray();
  } else {
    w.null();
  }
  w.endObject();
  return out;
}

}  // namespace snapshot
