// SPDX-License-Identifier: Apache-2.0
#pragma once
// The error value every operation returns: a text, optionally the cause it
// wraps ("prefix: cause") and optionally a detail value of any type that a
// caller can look for anywhere in the chain (the wire client puts a server's
// ErrorResponse there, so its SQLSTATE stays reachable through any prefix).
#include <any>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace base {

class Error {
 public:
  enum class Kind { Other, Timeout, Eof, TooLarge };

  Error() = default;
  explicit Error(std::string text, Kind kind = Kind::Other);

  // "prefix: cause", keeping the cause (and whatever it carries) reachable.
  static Error wrap(std::string_view prefix, Error cause);
  // An error whose text describes detail, which detail<T>() finds again.
  template <class T>
  static Error withDetail(std::string text, T detail) {
    Error e(std::move(text));
    e.detail_ = std::make_shared<const std::any>(std::move(detail));
    return e;
  }

  const std::string& text() const { return text_; }
  Kind kind() const { return kind_; }
  // The wrapped cause, or null.
  const Error* cause() const { return cause_.get(); }
  // The first detail of type T in the chain, or null.
  template <class T>
  const T* detail() const {
    for (const Error* e = this; e; e = e->cause()) {
      if (e->detail_) {
        if (const T* d = std::any_cast<T>(e->detail_.get())) return d;
      }
    }
    return nullptr;
  }
  // True when this error or any cause is a time-out.
  bool isTimeout() const;

 private:
  std::string text_;
  Kind kind_ = Kind::Other;
  std::shared_ptr<const Error> cause_;
  std::shared_ptr<const std::any> detail_;
};

// std::expected<T, Error> that may not be dropped: a call whose result nobody
// looks at is a compiler warning, so no failure goes unnoticed by mistake.
template <class T>
class [[nodiscard]] Expected : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  using std::expected<T, Error>::operator=;
};

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

// The platform's text for an errno value, in lower case: "connection refused".
std::string errnoText(int err);

}  // namespace base
