// SPDX-License-Identifier: Apache-2.0
// The inspector's snapshot reader, and what the inspector does with what it
// reads: the input is a snapshot file. Checks:
// - what the reader accepts is valid JSON;
// - the review and both views of an accepted snapshot are valid UTF-8;
// - the terminal view (without colours) holds no control character, C1
//   included, but the line feed, so that no text in the file can steer the
//   terminal;
// - the HTML view holds only the elements and attributes of its fixed
//   template, its links stay inside the page, and every text of the file is
//   in it only escaped: outside a tag no '<' or '>' and no '&' that does not
//   begin a character reference, so that no text in the file can add markup
//   or run in the browser.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "inspect/findings.hpp"
#include "inspect/html_view.hpp"
#include "inspect/reader.hpp"
#include "inspect/terminal_view.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view out) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(out.size()), out.data());
  std::abort();
}

// control: whether a character is one the view must not hold.
template <typename Control>
void checkCharacters(const char* view, std::string_view out, Control control) {
  for (std::string_view s = out; !s.empty();) {
    base::DecodedRune d = base::decodeRune(s);
    if (!d.valid) fail(view, out);
    if (control(d.rune)) fail(view, out);
    s.remove_prefix(d.size);
  }
}

// The elements and attributes the page's template writes.
constexpr std::string_view kElements[] = {
    "a",   "article", "b",    "body",   "code",    "dd",   "details", "div",   "dl",      "dt",
    "figcaption", "figure", "footer", "h1", "h2",  "h3",   "head",    "header", "html",   "li",
    "main", "meta",   "nav",  "p",      "pre",     "rect", "section", "span",  "style",   "summary",
    "svg", "table",   "tbody", "td",    "text",    "th",   "thead",   "title", "tr",      "ul"};
constexpr std::string_view kAttributes[] = {"charset", "class", "content", "height", "href", "http-equiv",
                                            "id",      "lang",  "name",    "role",   "text-anchor", "title",
                                            "viewBox", "width", "x",       "xmlns",  "y"};
// Elements of the head that the page has exactly once each (four metas):
// one more, say a refresh, would be markup a text added.
constexpr std::pair<std::string_view, size_t> kOnce[] = {{"html", 1}, {"head", 1}, {"body", 1}, {"style", 1}, {"meta", 4}};

template <size_t N>
bool among(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool nameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

// Walks the page as markup and text; fails at the first thing its template
// does not write.
void checkMarkup(std::string_view page) {
  constexpr std::string_view kDoctype = "<!DOCTYPE html>";
  auto bad = [&](const char* what, size_t at) {
    std::string where = std::string(what) + " at byte " + std::to_string(at);
    fail(where.c_str(), page.substr(at > 200 ? at - 200 : 0, 400));
  };
  std::map<std::string_view, size_t> opened;
  size_t i = page.starts_with(kDoctype) ? kDoctype.size() : 0;
  auto word = [&]() {
    size_t start = i;
    while (i < page.size() && nameChar(page[i])) ++i;
    return page.substr(start, i - start);
  };
  while (i < page.size()) {
    char c = page[i];
    if (c == '>') bad("a '>' outside a tag", i);
    if (c == '&') {
      size_t end = page.find(';', i);
      std::string_view ref = page.substr(i + 1, end == page.npos ? 0 : end - i - 1);
      bool numeric = ref.size() > 1 && ref[0] == '#';
      bool ok = !ref.empty() && ref.size() < 10 &&
                std::all_of(ref.begin() + (numeric ? 1 : 0), ref.end(), [](char r) { return std::isalnum(static_cast<unsigned char>(r)); });
      if (!ok) bad("an '&' that begins no character reference", i);
    }
    if (c != '<') {
      ++i;
      continue;
    }
    size_t tag = i++;
    bool closing = i < page.size() && page[i] == '/';
    if (closing) ++i;
    std::string_view name = word();
    if (!among(kElements, name)) bad("an element the template does not have", tag);
    if (!closing) ++opened[name];
    for (;;) {
      while (i < page.size() && (page[i] == ' ' || page[i] == '\n')) ++i;
      if (page.substr(i).starts_with(">")) break;
      if (page.substr(i).starts_with("/>")) { ++i; break; }
      std::string_view attribute = word();
      if (closing || !among(kAttributes, attribute)) bad("an attribute the template does not have", tag);
      if (!page.substr(i).starts_with("=\"")) bad("an attribute without a quoted value", tag);
      size_t end = page.find('"', i + 2);
      if (end == page.npos) bad("an attribute value without its end", tag);
      std::string_view value = page.substr(i + 2, end - i - 2);
      if (value.find_first_of("<>") != value.npos) bad("'<' or '>' in an attribute value", tag);
      if (attribute == "href" && !value.starts_with("#")) bad("a link out of the page", tag);
      i = end + 1;
    }
    ++i;  // the '>'
    if (name == "style" && !closing) {
      i = page.find("</style>", i);  // the style sheet is the template's own text
      if (i == page.npos) bad("a style sheet without its end", tag);
    }
  }
  for (const auto& [name, count] : kOnce) {
    if (opened[name] != count) bad("an element of the head more or less often than the template has it", 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  auto snap = inspect::parseSnapshot(file);
  if (!snap) return 0;
  if (!nlohmann::json::accept(file)) fail("accepted what is not JSON", file);

  inspect::Review review = inspect::review(*snap);

  std::string terminal = inspect::renderTerminal(*snap, review, /*color=*/false);
  checkCharacters("terminal view holds invalid UTF-8 or a control character", terminal,
                  [](char32_t r) { return (r < 0x20 && r != '\n') || (r >= 0x7f && r <= 0x9f); });

  std::string html = inspect::renderHtml(*snap, review, "0");
  checkCharacters("HTML view holds invalid UTF-8", html, [](char32_t) { return false; });
  checkMarkup(html);
  return 0;
}
