// SPDX-License-Identifier: Apache-2.0
#include "inspect/read/snapshot_file.hpp"

#include <optional>

#include "base/file_source.hpp"
#include "base/gunzip.hpp"
#include "inspect/read/gunzip_whole.hpp"
#include "inspect/read/reader.hpp"
#include "inspect/read/whole_reader.hpp"

namespace inspect {
namespace {

// The first byte of every gzip stream; no JSON text starts with it.
constexpr char kGzipMagic = '\x1f';

// A source whose first piece was taken to look at, handed out again first.
class Replay final : public base::ByteSource {
 public:
  Replay(base::ByteSource& inner, std::string_view first) : inner_(inner), first_(first) {}
  std::string_view next() override {
    if (!first_.empty()) return std::exchange(first_, std::string_view());
    return inner_.next();
  }

 private:
  base::ByteSource& inner_;
  std::string_view first_;
};

// The file's text, its first piece taken already.
base::Expected<Document> read(base::ByteSource& file, std::string_view first, const std::string& name, const ReadBudget& budget) {
  Replay bytes(file, first);
  std::optional<base::GunzipSource> gunzip;
  if (first.starts_with(kGzipMagic)) gunzip.emplace(bytes);
  auto doc = parseSnapshot(gunzip ? static_cast<base::ByteSource&>(*gunzip) : bytes, budget);
  // What stopped the bytes explains a failure best: a read error names the
  // file itself, a gzip error is the file's.
  if (file.error()) return base::fail(*file.error());
  if (gunzip && gunzip->error()) return base::fail(base::Error::wrap(name, *gunzip->error()));
  if (!doc) return base::fail(base::Error::wrap(name, doc.error()));
  return doc;
}

// A small file's bytes whole: read by the faster parser where it takes
// them, else by the stream from the same bytes.
base::Expected<Document> readWhole(std::string& raw, const std::string& name) {
  if (!raw.starts_with(kGzipMagic)) {
    if (auto doc = parseWholeSnapshot(raw)) return std::move(*doc);
  } else if (auto text = gunzipWhole(raw, kWholeTextBytes)) {
    if (auto doc = parseWholeSnapshot(*text)) return std::move(*doc);
  }
  base::BytesSource bytes(raw);
  std::string_view first = bytes.next();
  return read(bytes, first, name, {});
}

}  // namespace

base::Expected<Document> readSnapshotFile(const std::string& path) {
  base::FileSource file(path);
  // Up to the size a whole reading takes; a larger file goes on as a
  // stream from where this stopped.
  std::string raw;
  for (std::string_view piece; raw.size() <= kWholeTextBytes && !(piece = file.next()).empty();) raw += piece;
  if (raw.size() <= kWholeTextBytes && !file.error()) return readWhole(raw, path);
  return read(file, raw, path, {});
}

base::Expected<Document> readSnapshotBytes(std::string_view bytes, const std::string& name, const ReadBudget& budget) {
  base::BytesSource source(bytes);
  std::string_view first = source.next();
  return read(source, first, name, budget);
}

}  // namespace inspect
