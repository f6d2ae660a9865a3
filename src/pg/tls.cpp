#include "pg/tls.hpp"

namespace pg {

base::Expected<std::unique_ptr<Stream>> upgradeTLS(std::unique_ptr<Stream>, const ConnConfig&, std::string_view) {
  return base::fail("server accepted TLS, but TLS is not supported yet");
}

}  // namespace pg
