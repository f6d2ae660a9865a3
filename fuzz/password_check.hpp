// SPDX-License-Identifier: Apache-2.0
#pragma once
// The check of the targets whose error texts may echo a URL: an error must
// never show a password. A word of a URL's password span counts when it is
// at least 4 bytes long, found only once in the whole input, in none of
// the messages' own words and not in the rest of the input as quoted; such
// a word in the error is a leak. The "xxxxx" that stands for a hidden
// password becomes a blank in the error first, which no word holds, so that
// it cannot complete a word that ends in "x" (or in any other byte).
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/quote.hpp"
#include "base/url_redact.hpp"

namespace fuzz {

inline bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// url: the text from where a URL starts to where it may end (a password may
// hold white space); input: everything the error may have been made from.
inline void checkPasswordHidden(std::string_view url, std::string_view input, std::string_view shown) {
  // Words the error texts are made of, which a password may share by chance.
  constexpr std::string_view kVocabulary =
      "parse expected key=value, got invalid URL escape character in host name missing ']' port after host "
      "userinfo control protocol scheme \"//\" boolean value for flag provided but not defined needs an argument "
      "bad syntax error";
  auto span = base::passwordSpan(url);
  if (!span) return;
  std::string error(shown);
  for (size_t at = error.find("xxxxx"); at != std::string::npos; at = error.find("xxxxx", at)) {
    error.replace(at, 5, 1, ' ');
  }
  std::string_view secret = url.substr(span->first, span->second - span->first);
  // The rest of the input as an error may quote it (backslashes doubled,
  // control bytes escaped), where a word of the password can arise by chance.
  // Made only for a word the error shows: quoting the whole input for every
  // URL of it would make long inputs slow.
  std::optional<std::string> quotedOutside;
  auto chance = [&](std::string_view word) {
    if (!quotedOutside) {
      std::string outside(input);
      if (size_t at = outside.find(secret); at != std::string::npos) outside.erase(at, secret.size());
      quotedOutside = base::quote(outside);
    }
    return quotedOutside->find(word) != std::string::npos;
  };
  for (size_t i = 0; i < secret.size();) {
    size_t end = i;
    while (end < secret.size() && !isAsciiSpace(secret[end])) ++end;
    std::string_view word = secret.substr(i, end - i);
    i = end + 1;
    if (word.size() < 4 || input.find(word) != input.rfind(word) || kVocabulary.find(word) != std::string_view::npos) {
      continue;
    }
    if (error.find(word) != std::string::npos && !chance(word)) {
      std::fprintf(stderr, "error shows %.*s: %.*s\n", static_cast<int>(word.size()), word.data(),
                   static_cast<int>(shown.size()), shown.data());
      std::abort();
    }
  }
}

}  // namespace fuzz
