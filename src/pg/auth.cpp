#include "pg/auth.hpp"

namespace pg {

base::Expected<std::optional<std::string>> answerPasswordRequest(AuthExchange&, uint32_t code, std::string_view) {
  return base::fail("password authentication (code " + std::to_string(code) + ") is not supported yet");
}

}  // namespace pg
