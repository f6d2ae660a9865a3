#include "snapshot/snapshot.hpp"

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
  if (q.Result) {
    w.key("result");
    pg::writeJSON(w, *q.Result);
  }
  if (q.Error) {
    w.key("error");
    w.beginObject();
    if (!q.Error->Code.empty()) {
      w.key("code");
      w.string(q.Error->Code);
    }
    w.key("message");
    w.string(q.Error->Message);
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
  w.string(d.Name);
  if (!d.Error.empty()) {
    w.key("error");
    w.string(d.Error);
  }
  if (d.Results && !d.Results->empty()) {
    w.key("results");
    writeResults(w, *d.Results);
  }
  w.endObject();
}

void writeOptions(base::JsonWriter& w, const Options& o) {
  w.beginObject();
  w.key("no_query_text");
  w.boolean(o.NoQueryText);
  if (o.RAMBytes != 0) {
    w.key("ram_bytes");
    w.integer(o.RAMBytes);
  }
  w.endObject();
}

void writeMeta(base::JsonWriter& w, const Meta& m) {
  w.beginObject();
  w.key("server_version");
  w.string(m.ServerVersion);
  w.key("version_num");
  w.integer(m.VersionNum);
  w.key("in_recovery");
  w.boolean(m.InRecovery);
  w.key("superuser");
  w.boolean(m.Superuser);
  w.key("stats_priv");
  w.boolean(m.StatsPriv);
  w.key("connected_as");
  w.string(m.ConnectedAs);
  w.key("tls");
  w.boolean(m.TLS);
  w.key("duration_ms");
  w.integer(m.DurationMS);
  w.endObject();
}

size_t resultsSizeHint(const Results& results, size_t resultDepth) {
  size_t n = 0;
  for (const auto& [name, q] : results) {
    n += name.size() + kPerEntryBytes + resultDepth;
    if (q.Result) n += pg::jsonSizeHint(*q.Result, resultDepth);
    if (q.Error) n += q.Error->Code.size() + q.Error->Message.size() + kPerEntryBytes;
  }
  return n;
}

// Close to the document's size when little needs escaping, so that the
// buffer is allocated once.
size_t sizeHint(const Snapshot& s) {
  size_t n = kFixedBytes + s.Collector.size() + s.CollectedAt.size() + s.Host.size() + s.Client.size() +
             s.Email.size() + s.Meta.ServerVersion.size() + s.Meta.ConnectedAs.size();
  n += resultsSizeHint(s.Cluster, kClusterResultDepth);
  if (s.Databases) {
    for (const auto& d : *s.Databases) {
      n += d.Name.size() + d.Error.size() + kPerEntryBytes;
      if (d.Results) n += resultsSizeHint(*d.Results, kDatabaseResultDepth);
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

std::string MarshalJSON(const Snapshot& s) {
  std::string out;
  size_t hint = sizeHint(s);
  out.reserve(hint + hint / 8);  // room for escapes
  adviseHugePages(out);
  base::JsonWriter w(out);
  w.beginObject();
  w.key("format");
  w.integer(s.Format);
  w.key("collector");
  w.string(s.Collector);
  w.key("collected_at");
  w.string(s.CollectedAt);
  w.key("host");
  w.string(s.Host);
  if (!s.Client.empty()) {
    w.key("client");
    w.string(s.Client);
  }
  if (!s.Email.empty()) {
    w.key("email");
    w.string(s.Email);
  }
  w.key("options");
  writeOptions(w, s.Options);
  w.key("meta");
  writeMeta(w, s.Meta);
  w.key("cluster");
  writeResults(w, s.Cluster);
  w.key("databases");
  if (s.Databases) {
    w.beginArray();
    for (const auto& d : *s.Databases) writeDatabase(w, d);
    w.endArray();
  } else {
    w.null();
  }
  w.endObject();
  return out;
}

}  // namespace snapshot
