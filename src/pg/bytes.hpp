#pragma once
// Big-endian integers of the protocol, and a cursor over a message payload
// that never reads past its end.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pg {

// p must hold at least 4 bytes.
inline uint32_t get32(std::string_view p) {
  auto u = reinterpret_cast<const unsigned char*>(p.data());
  return uint32_t{u[0]} << 24 | uint32_t{u[1]} << 16 | uint32_t{u[2]} << 8 | uint32_t{u[3]};
}

inline void put32(std::string& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xff);
}

class Cursor {
 public:
  explicit Cursor(std::string_view p) : rest_(p) {}

  std::optional<std::string_view> take(size_t n) {
    if (rest_.size() < n) return std::nullopt;
    auto out = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return out;
  }
  std::optional<uint16_t> u16() {
    auto b = take(2);
    if (!b) return std::nullopt;
    return static_cast<uint16_t>(static_cast<unsigned char>((*b)[0]) << 8 | static_cast<unsigned char>((*b)[1]));
  }
  std::optional<int32_t> i32() {
    auto b = take(4);
    if (!b) return std::nullopt;
    return static_cast<int32_t>(get32(*b));
  }
  // The text up to the next zero byte, which is consumed too.
  std::optional<std::string_view> cstring() {
    size_t z = rest_.find('\0');
    if (z == std::string_view::npos) return std::nullopt;
    auto out = rest_.substr(0, z);
    rest_.remove_prefix(z + 1);
    return out;
  }

 private:
  std::string_view rest_;
};

}  // namespace pg
