#include "base/error.hpp"

namespace base {

Error::Error(std::string text, Kind kind) : text_(std::move(text)), kind_(kind) {}

Error Error::wrap(std::string_view prefix, Error cause) {
  Error e(std::string(prefix) + ": " + cause.text_, Kind::Other);
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::server(pg::PgError p) {
  Error e(p.text());
  e.pg_ = std::make_shared<const pg::PgError>(std::move(p));
  return e;
}

const pg::PgError* Error::pgError() const {
  for (const Error* e = this; e; e = e->cause()) {
    if (e->pg_) return e->pg_.get();
  }
  return nullptr;
}

bool Error::isTimeout() const {
  for (const Error* e = this; e; e = e->cause()) {
    if (e->kind_ == Kind::Timeout) return true;
  }
  return false;
}

}  // namespace base
