// SPDX-License-Identifier: Apache-2.0
#include "inspect/fleet/fleet_cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <unordered_set>

#include "base/build_id.hpp"
#include "base/file.hpp"
#include "base/program.hpp"

namespace inspect {
namespace {

// An entry takes a few kilobytes; anything far larger is no entry.
constexpr off_t kMaxEntryBytes = off_t{16} << 20;
constexpr std::string_view kTemporary = ".tmp-";
constexpr time_t kTemporaryAge = 24 * 3600;
// When the entries were last pruned: once a day is enough, and a cache
// that other fleets share holds many more entries than a view reads.
constexpr std::string_view kPruned = ".pruned";
constexpr time_t kPruneEvery = 24 * 3600;

std::string hexDigest(std::string_view bytes, size_t keep) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  // The digest fetched once: fetching it for each of many files costs more than digesting.
  static const EVP_MD* const kSha256 = EVP_sha256();
  if (!EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, kSha256, nullptr)) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < keep && i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}


// A regular file read whole, of at most kMaxEntryBytes, links not followed.
std::optional<std::string> readEntryFile(const std::string& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxEntryBytes) return std::nullopt;
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> FleetCache::defaultDirectory() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (xdg != nullptr && *xdg == '/') return std::string(xdg) + "/brivane-ostrel/fleet";
  // A home that is not there (/nonexistent, as services have) is never made.
  std::error_code ec;
  if (home == nullptr || *home != '/' || !std::filesystem::is_directory(home, ec)) return std::nullopt;
  return std::string(home) + "/.cache/brivane-ostrel/fleet";
}

std::optional<FleetCache> FleetCache::open(const std::string& dir, const Config& config, std::string_view today) {
  auto build = base::buildId();
  if (!build || !base::mkdirAll(dir, 0700)) return std::nullopt;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
    return std::nullopt;
  }
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec) return std::nullopt;
  std::string fingerprint = std::string(base::kVersion) + '\0' + *build + '\0' + reviewFingerprint(config, today);
  return FleetCache(dir, hexDigest(fingerprint, 32), std::move(cwd));
}

std::optional<FileKey> FleetCache::keyOf(const std::string& path) {
  // stat, not open: opening every file from many threads at once queues
  // them on the process's table of open files.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileKey{static_cast<uint64_t>(st.st_dev),
                 static_cast<uint64_t>(st.st_ino),
                 static_cast<uint64_t>(st.st_size),
                 int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                 int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
}

std::string FleetCache::absolute(const std::string& path) const {
  if (path.empty()) return {};
  if (path.front() == '/') return std::filesystem::path(path).lexically_normal().string();
  return (std::filesystem::path(cwd_) / path).lexically_normal().string();
}

std::string FleetCache::entryName(const std::string& absolutePath) const { return hexDigest(absolutePath, 16); }

std::optional<FleetSnapshot> FleetCache::find(const std::string& path, const FileKey& key) const {
  std::string at = absolute(path);
  if (at.empty()) return std::nullopt;
  auto bytes = readEntryFile(dir_ + "/" + entryName(at));
  if (!bytes) return std::nullopt;
  auto entry = decodeEntry(*bytes);
  if (!entry || entry->path != at || entry->fingerprint != fingerprint_ || entry->key != key) return std::nullopt;
  entry->snapshot.label = path;
  return std::move(entry->snapshot);
}

void FleetCache::store(const std::string& path, const FileKey& key, const FleetSnapshot& s) const {
  std::string at = absolute(path);
  if (at.empty()) return;
  std::string bytes = encodeEntry({at, fingerprint_, key, s});
  // Written whole beside its name, then renamed over it: a reader sees the
  // old entry or the new one. Not synced: after a crash an entry cut off
  // fails its checksum and the file is read again.
  static std::atomic<unsigned> serial{0};
  std::string target = dir_ + "/" + entryName(at);
  std::string temp = target + std::string(kTemporary) + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  base::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return;
  bool written = base::writeFully(fd.get(), bytes) == 0;
  if (fd.reset() != 0 || !written || ::rename(temp.c_str(), target.c_str()) != 0) ::unlink(temp.c_str());
}

void FleetCache::prune(const std::vector<std::string>& paths) const {
  const std::string stamp = dir_ + "/" + std::string(kPruned);
  struct stat last {};
  const time_t now = std::time(nullptr);
  if (::lstat(stamp.c_str(), &last) == 0 && now - last.st_mtime < kPruneEvery) return;
  base::UniqueFd touched(::open(stamp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!touched || ::futimens(touched.get(), nullptr) != 0) return;
  std::unordered_set<std::string> kept;
  for (const std::string& p : paths) kept.insert(entryName(absolute(p)));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dir_.c_str()), ::closedir);
  if (!dir) return;
  while (const dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || name == kPruned || kept.contains(name)) continue;
    std::string file = dir_ + "/" + name;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (name.find(kTemporary) != std::string::npos) {
      if (now - st.st_mtime > kTemporaryAge) ::unlink(file.c_str());
      continue;
    }
    auto bytes = readEntryFile(file);
    auto entry = bytes ? decodeEntry(*bytes) : std::nullopt;
    // An entry of another format or cut off is of no use to anyone.
    if (!entry || (::access(entry->path.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR))) ::unlink(file.c_str());
  }
}

}  // namespace inspect
