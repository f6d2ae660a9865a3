// SPDX-License-Identifier: Apache-2.0
#include "inspect/read/snapshot_file.hpp"

#include <optional>

#include "base/file_source.hpp"
#include "base/gunzip.hpp"
#include "inspect/read/reader.hpp"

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

base::Expected<Document> read(base::ByteSource& file, const std::string& name, const ReadBudget& budget) {
  std::string_view first = file.next();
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

}  // namespace

base::Expected<Document> readSnapshotFile(const std::string& path) {
  base::FileSource file(path);
  return read(file, path, {});
}

base::Expected<Document> readSnapshotBytes(std::string_view bytes, const std::string& name, const ReadBudget& budget) {
  base::BytesSource source(bytes);
  return read(source, name, budget);
}

}  // namespace inspect
