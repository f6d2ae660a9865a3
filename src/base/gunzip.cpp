// SPDX-License-Identifier: Apache-2.0
#include "base/gunzip.hpp"

#include <zlib.h>

namespace base {

namespace {
constexpr int kGzipOnly = 15 + 16;  // windowBits: the largest window, gzip wrapper only
}  // namespace

GunzipSource::GunzipSource(ByteSource& compressed) : in_(compressed), z_(std::make_unique<z_stream_s>()), out_(kSourcePiece) {
  ready_ = inflateInit2(z_.get(), kGzipOnly) == Z_OK;
  if (!ready_) {
    error_ = Error("gzip: cannot start the decompressor");
    done_ = true;
  }
}

GunzipSource::~GunzipSource() {
  if (ready_) inflateEnd(z_.get());
}

std::string_view GunzipSource::next() {
  z_stream_s& z = *z_;
  z.next_out = reinterpret_cast<Bytef*>(out_.data());
  z.avail_out = static_cast<uInt>(out_.size());
  while (!done_ && z.avail_out == out_.size()) {
    if (z.avail_in == 0) {
      std::string_view piece = in_.next();
      if (piece.empty()) {
        // The end of the input is the end of the bytes only between streams.
        if (!memberEnded_ && !in_.error()) error_ = Error("cut off: the gzip stream ends early");
        done_ = true;
        break;
      }
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
      z.avail_in = static_cast<uInt>(piece.size());
    }
    if (memberEnded_) {
      inflateReset(&z);
      memberEnded_ = false;
    }
    int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      memberEnded_ = true;
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      error_ = Error(std::string("invalid gzip data: ") + (z.msg ? z.msg : "inflate failed"));
      done_ = true;
      return {};
    }
  }
  return {out_.data(), out_.size() - z.avail_out};
}

}  // namespace base
