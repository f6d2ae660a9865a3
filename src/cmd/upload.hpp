#pragma once
#include <string>

namespace cmd {
void uploadStep(const std::string& server, const std::string& body, bool yes, const std::string& email);
}
