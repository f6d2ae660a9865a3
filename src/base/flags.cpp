// SPDX-License-Identifier: Apache-2.0
#include "base/flags.hpp"

#include <algorithm>

#include "base/quote.hpp"
#include "base/url_redact.hpp"

namespace base {
namespace {

bool parseBool(std::string_view s, bool& v) {
  static constexpr std::string_view yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view no[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(yes), std::end(yes), s) != std::end(yes)) {
    v = true;
    return true;
  }
  if (std::find(std::begin(no), std::end(no), s) != std::end(no)) {
    v = false;
    return true;
  }
  return false;
}

FlagOutcome failure(std::string message) { return {FlagOutcome::Kind::Error, std::move(message)}; }

// An argument, or a piece of it such as the name before "=", as an error
// message may show it. An argument is one token, so a URL in it runs to its
// end: a password holding white space or "=" is hidden too.
std::string shown(std::string_view arg, std::string_view piece) {
  return arg.find("://") == std::string_view::npos ? std::string(piece) : redactUrlPiece(arg, piece);
}
std::string shown(std::string_view arg) { return shown(arg, arg); }

}  // namespace

void FlagSet::text(std::string name, std::string* dst, std::string def, std::string help,
                   std::optional<std::string> shownDef) {
  *dst = def;
  std::string shown = def.empty() ? "" : quote(shownDef.value_or(def));
  flags_.push_back({std::move(name), std::move(help), std::move(shown), dst});
}

void FlagSet::boolean(std::string name, bool* dst, bool def, std::string help) {
  *dst = def;
  flags_.push_back({std::move(name), std::move(help), def ? "true" : "", dst});
}

void FlagSet::duration(std::string name, Duration* dst, Duration def, std::string help, LongestUnit longest) {
  *dst = def;
  std::string shown = def.count() == 0 ? "" : formatDuration(def);
  flags_.push_back({std::move(name), std::move(help), std::move(shown), dst, longest});
}

FlagOutcome FlagSet::parse(const std::vector<std::string>& args) const {
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = arg[1] == '-' ? 2 : 1;
    if (arg == "--") {
      return {FlagOutcome::Kind::Parsed, "", i + 1, true};
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return failure("bad flag syntax: " + shown(arg));
    ++i;
    bool hasValue = false;
    std::string value;
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      hasValue = true;
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    auto flag = std::find_if(flags_.begin(), flags_.end(), [&](const Flag& f) { return f.name == name; });
    if (flag == flags_.end()) {
      if (name == "h" || name == "help") return {FlagOutcome::Kind::Help, ""};
      return failure("flag provided but not defined: -" + shown(arg, name));
    }
    if (given_ != nullptr) given_->insert(flag->name);
    if (auto* b = std::get_if<bool*>(&flag->dst)) {
      if (!hasValue) {
        **b = true;
      } else if (!parseBool(value, **b)) {
        return failure("invalid boolean value " + quote(shown(value)) + " for -" + std::string(name) + ": parse error");
      }
      continue;
    }
    if (!hasValue) {
      if (i == args.size()) return failure("flag needs an argument: -" + std::string(name));
      value = args[i++];
    }
    if (auto* t = std::get_if<std::string*>(&flag->dst)) {
      **t = value;
    } else if (auto d = parseDuration(value, flag->longest)) {
      *std::get<Duration*>(flag->dst) = *d;
    } else {
      return failure("invalid value " + quote(shown(value)) + " for flag -" + std::string(name) + ": parse error");
    }
  }
  return {FlagOutcome::Kind::Parsed, "", i};
}

std::string FlagSet::listing() const {
  std::vector<const Flag*> sorted;
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string out;
  for (const Flag* f : sorted) {
    out += "  -" + f->name;
    if (std::holds_alternative<std::string*>(f->dst)) out += " string";
    if (std::holds_alternative<Duration*>(f->dst)) out += " duration";
    out += "\n    \t" + f->help;
    if (!f->def.empty()) out += " (default " + f->def + ")";
    out += "\n";
  }
  return out;
}

}  // namespace base
