#pragma once
// The error value every operation returns: a text, optionally the cause it
// wraps ("prefix: cause") and optionally the server error it carries, so a
// caller can find a PostgreSQL error anywhere in the chain.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pg/pg_error.hpp"

namespace base {

class Error {
 public:
  enum class Kind { Other, Timeout, Eof, TooLarge };

  Error() = default;
  explicit Error(std::string text, Kind kind = Kind::Other);

  // "prefix: cause", keeping the cause (and whatever it carries) reachable.
  static Error wrap(std::string_view prefix, Error cause);
  // A server error; its text is the PgError's text.
  static Error server(pg::PgError e);

  const std::string& text() const { return text_; }
  Kind kind() const { return kind_; }
  // The wrapped cause, or null.
  const Error* cause() const { return cause_.get(); }
  // The first server error in the chain, or null.
  const pg::PgError* pgError() const;
  // True when this error or any cause is a time-out.
  bool isTimeout() const;

 private:
  std::string text_;
  Kind kind_ = Kind::Other;
  std::shared_ptr<const Error> cause_;
  std::shared_ptr<const pg::PgError> pg_;
};

template <class T>
using Expected = std::expected<T, Error>;

// For operations without a value: empty means success.
using Status = std::optional<Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

}  // namespace base
