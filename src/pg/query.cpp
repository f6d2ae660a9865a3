// The simple query protocol.
#include "pg/bytes.hpp"
#include "pg/conn_impl.hpp"
#include "pg/socket.hpp"
#include "pg/wire.hpp"

namespace pg {

namespace {

// The socket deadline lies this far beyond the server's statement timeout.
constexpr Duration kQueryGrace = std::chrono::seconds(15);

base::Error malformed(const char* what) {
  return base::Error(std::string("protocol error: malformed ") + what + " message");
}

// Column names; each is followed by 18 bytes of type data that are skipped.
base::Expected<std::vector<std::string>> parseRowDescription(std::string_view p) {
  Cursor c(p);
  auto n = c.u16();
  if (!n) return base::fail(malformed("RowDescription"));
  std::vector<std::string> cols;
  cols.reserve(*n);
  for (unsigned i = 0; i < *n; i++) {
    auto name = c.cstring();
    if (!name || !c.take(18)) return base::fail(malformed("RowDescription"));
    cols.emplace_back(*name);
  }
  return cols;
}

base::Expected<std::vector<Value>> parseDataRow(std::string_view p) {
  Cursor c(p);
  auto n = c.u16();
  if (!n) return base::fail(malformed("DataRow"));
  std::vector<Value> vals;
  vals.reserve(*n);
  for (unsigned i = 0; i < *n; i++) {
    auto len = c.i32();
    if (!len) return base::fail(malformed("DataRow"));
    if (*len < 0) {
      vals.emplace_back(std::nullopt);
      continue;
    }
    auto text = c.take(static_cast<size_t>(*len));
    if (!text) return base::fail(malformed("DataRow"));
    vals.emplace_back(std::string(*text));
  }
  return vals;
}

// Runs one exchange up to ReadyForQuery. Every failure but a server error
// and an oversized result leaves the connection in an unknown state and marks
// it broken. Once the result outgrows maxBytes its rows are read and dropped
// (a row that alone would outgrow it is never held in memory), so the
// connection stays usable.
base::Expected<Result> exchange(Conn::Impl& im, std::string_view sql, size_t maxBytes) {
  auto broke = [&im](base::Error e) {
    im.broken = e;
    return std::unexpected(std::move(e));
  };
  std::string q(sql);
  q += '\0';
  if (auto e = writeMsg(*im.nc, 'Q', q)) return broke(*e);

  std::optional<Result> res;
  size_t used = 0;
  bool tooLarge = false;
  std::optional<PgError> serverError;
  for (;;) {
    auto h = readHeader(*im.r);
    if (!h) return broke(h.error());
    // Rows without a description have no meaning.
    if (h->type == 'D' && (!res || tooLarge || h->length > maxBytes - used)) {
      if (auto e = skipPayload(*im.r, *h)) return broke(*e);
      if (res && !tooLarge) {
        tooLarge = true;
        res.reset();
      }
      continue;
    }
    auto payload = readPayload(*im.r, *h);
    if (!payload) return broke(payload.error());
    switch (h->type) {
      case 'T': {
        auto cols = parseRowDescription(*payload);
        if (!cols) return broke(cols.error());
        if (tooLarge) break;
        res.emplace();
        res->index = makeIndex(*cols);
        res->Cols = std::move(*cols);
        used = resultBytes(*res);
        if (used > maxBytes) {
          tooLarge = true;
          res.reset();
        }
        break;
      }
      case 'D': {
        auto vals = parseDataRow(*payload);
        if (!vals) return broke(vals.error());
        size_t cost = rowBytes(*vals);
        if (cost > maxBytes - used) {
          tooLarge = true;
          res.reset();
          break;
        }
        used += cost;
        res->Rows.emplace_back(res->index, std::move(*vals));
        break;
      }
      case 'E':
        if (!serverError) serverError = parseError(*payload);
        break;
      case 'Z':
        if (serverError) return base::fail(base::Error::server(std::move(*serverError)));
        if (tooLarge) return base::fail(base::Error("result set too large", base::Error::Kind::TooLarge));
        return res ? std::move(*res) : Result{};
      default:
        break;
    }
  }
}

}  // namespace

base::Expected<Result> Query(Conn& c, std::string_view sql, size_t maxResultBytes) {
  Conn::Impl& im = *c.impl;
  if (im.broken) return base::fail(base::Error::wrap("connection unusable after earlier failure", *im.broken));
  if (!im.nc) return base::fail("query on a closed connection");
  Duration t = im.cfg.QueryTimeout;
  im.nc->setDeadline(deadlineAfter(t > Duration::max() - kQueryGrace ? Duration::max() : t + kQueryGrace));
  auto res = exchange(im, sql, maxResultBytes);
  im.nc->setDeadline(std::nullopt);
  return res;
}

base::Status Exec(Conn& c, std::string_view sql) {
  auto r = Query(c, sql);
  if (!r) return r.error();
  return {};
}

}  // namespace pg
