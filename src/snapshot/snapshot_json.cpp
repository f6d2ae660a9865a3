// SPDX-License-Identifier: Apache-2.0
#include "snapshot/snapshot_json.hpp"

#include <sys/mman.h>

#include <cstdint>

#include "base/json_writer.hpp"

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
    w.key("result");
    pg::writeJson(w, *q);
  } else {
    w.key("error");
    w.beginObject();
    if (!q.error().code.empty()) {
      w.key("code");
      w.string(q.error().code);
    }
    w.key("message");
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
  w.key("name");
  w.string(d.name);
  if (!d.error.empty()) {
    w.key("error");
    w.string(d.error);
  }
  if (d.results && !d.results->empty()) {
    w.key("results");
    writeResults(w, *d.results);
  }
  w.endObject();
}

void writeOptions(base::JsonWriter& w, const Options& o) {
  w.beginObject();
  w.key("no_query_text");
  w.boolean(o.noQueryText);
  if (o.ramBytes != 0) {
    w.key("ram_bytes");
    w.integer(o.ramBytes);
  }
  w.endObject();
}

void writeMeta(base::JsonWriter& w, const Meta& m) {
  w.beginObject();
  w.key("server_version");
  w.string(m.serverVersion);
  w.key("version_num");
  w.integer(m.versionNum);
  w.key("in_recovery");
  w.boolean(m.inRecovery);
  w.key("superuser");
  w.boolean(m.superuser);
  w.key("stats_priv");
  w.boolean(m.statsPriv);
  w.key("connected_as");
  w.string(m.connectedAs);
  w.key("tls");
  w.boolean(m.tls);
  w.key("duration_ms");
  w.integer(m.durationMs);
  w.endObject();
}

size_t resultsSizeHint(const Results& results, size_t resultDepth) {
  size_t n = 0;
  for (const auto& [name, q] : results) {
    n += name.size() + kPerEntryBytes + resultDepth;
    if (q) n += pg::jsonSizeHint(*q, resultDepth);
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
  w.key("format");
  w.integer(s.format);
  w.key("collector");
  w.string(s.collector);
  w.key("collected_at");
  w.string(s.collectedAt);
  w.key("host");
  w.string(s.host);
  if (!s.client.empty()) {
    w.key("client");
    w.string(s.client);
  }
  if (!s.email.empty()) {
    w.key("email");
    w.string(s.email);
  }
  w.key("options");
  writeOptions(w, s.options);
  w.key("meta");
  writeMeta(w, s.meta);
  w.key("cluster");
  writeResults(w, s.cluster);
  w.key("databases");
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
