#pragma once
// URLs in messages: a password written into a URL never reaches the output.
#include <string>
#include <string_view>

namespace base {

// The URL text with the password of its user information, if any, replaced by
// "xxxxx"; everything else stays as written. Works on texts that do not parse.
std::string redactURL(std::string_view url);

}  // namespace base
