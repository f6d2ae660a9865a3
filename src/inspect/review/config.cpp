// SPDX-License-Identifier: Apache-2.0
#include "inspect/review/config.hpp"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/file.hpp"
#include "base/quote.hpp"
#include "base/text.hpp"

namespace inspect {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trim(std::string_view s) {
  size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// The first word of s (up to a blank), and s after it and its blanks.
std::string_view takeWord(std::string_view& s) {
  size_t end = s.find_first_of(kBlanks);
  std::string_view word = s.substr(0, end);
  s = end == std::string_view::npos ? std::string_view() : trim(s.substr(end));
  return word;
}

struct UnitFactor {
  std::string_view name;
  double factor;
};

constexpr UnitFactor kByteUnits[] = {{"", 1},          {"b", 1},          {"bytes", 1},     {"k", 1024.0},
                                     {"kb", 1024.0},   {"kib", 1024.0},   {"m", 1048576.0}, {"mb", 1048576.0},
                                     {"mib", 1048576.0}, {"g", 1073741824.0}, {"gb", 1073741824.0},
                                     {"gib", 1073741824.0}, {"t", 1099511627776.0}, {"tb", 1099511627776.0},
                                     {"tib", 1099511627776.0}};
constexpr UnitFactor kSecondUnits[] = {{"", 1},     {"ms", 0.001}, {"s", 1},          {"sec", 1},
                                       {"m", 60},    {"min", 60},   {"h", 3600},       {"d", 86400}};
constexpr UnitFactor kShareUnits[] = {{"", 1}, {"%", 0.01}};
constexpr UnitFactor kCountUnits[] = {{"", 1}};

template <size_t N>
std::optional<double> factorOf(const UnitFactor (&units)[N], std::string_view unit) {
  std::string lower = base::asciiLower(unit);
  for (const UnitFactor& u : units) {
    if (u.name == lower) return u.factor;
  }
  return std::nullopt;
}

// A number, and a unit the threshold allows; nothing else.
std::optional<double> parseValue(std::string_view text, Unit unit) {
  size_t digits = text.find_first_not_of("0123456789.");
  std::string_view number = text.substr(0, digits);
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v, std::chars_format::fixed);
  if (number.empty() || ec != std::errc() || end != number.data() + number.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  std::string_view suffix = trim(digits == std::string_view::npos ? std::string_view() : text.substr(digits));
  std::optional<double> factor;
  switch (unit) {
    case Unit::Count: factor = factorOf(kCountUnits, suffix); break;
    case Unit::Bytes: factor = factorOf(kByteUnits, suffix); break;
    case Unit::Seconds: factor = factorOf(kSecondUnits, suffix); break;
    case Unit::Share:
    case Unit::Ratio: factor = factorOf(kShareUnits, suffix); break;
  }
  if (!factor) return std::nullopt;
  return v * *factor;
}

std::string_view unitExample(Unit unit) {
  switch (unit) {
    case Unit::Count: return "a number";
    case Unit::Bytes: return "a size, e.g. 10MB";
    case Unit::Seconds: return "a duration, e.g. 500ms, 90s, 30min, 12h or 7d";
    case Unit::Share: return "a share, e.g. 75% or 0.75";
    case Unit::Ratio: return "a share, e.g. 75% or 1.5";
  }
  return "";
}

// A calendar date written YYYY-MM-DD.
bool validDate(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (d[i] < '0' || d[i] > '9') return false;
  }
  int year = std::atoi(std::string(d.substr(0, 4)).c_str());
  int month = std::atoi(std::string(d.substr(5, 2)).c_str());
  int day = std::atoi(std::string(d.substr(8, 2)).c_str());
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

std::string thresholdNames(checks::Id check) {
  std::string names;
  for (const ThresholdSpec& t : kThresholds) {
    if (t.check == check) names += (names.empty() ? "" : ", ") + std::string(t.name);
  }
  return names.empty() ? "none" : names;
}

// setAt: the line of this file that set each threshold, 0 for none.
base::Expected<void> readThreshold(std::string_view rest, Config& config, size_t line, std::vector<size_t>& setAt) {
  size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return base::fail("expected threshold CHECK.NAME = VALUE");
  std::string_view key = trim(rest.substr(0, eq)), value = trim(rest.substr(eq + 1));
  size_t dot = key.find('.');
  if (dot == std::string_view::npos) return base::fail("expected CHECK.NAME, got " + base::quoteShort(key));
  auto check = checks::find(key.substr(0, dot));
  if (!check) return base::fail("unknown check " + base::quoteShort(key.substr(0, dot)));
  auto index = thresholdIndex(*check, key.substr(dot + 1));
  if (!index) {
    return base::fail("no threshold " + base::quoteShort(key.substr(dot + 1)) + " for " + std::string(checks::name(*check)) +
                      " (it has: " + thresholdNames(*check) + ")");
  }
  const ThresholdSpec& spec = kThresholds[*index];
  auto v = parseValue(value, spec.unit);
  if (!v) return base::fail(base::quoteShort(value) + " is not " + std::string(unitExample(spec.unit)));
  if (spec.unit == Unit::Share && *v > 1) return base::fail(base::quoteShort(value) + " is more than the whole (100%)");
  config.thresholds[*index] = *v;
  setAt[*index] = line;
  return {};
}

// A warning share above its critical one would never warn: both grades of
// a check stand in order, whichever file or line set them. The error names
// the line of the pair set last.
base::Expected<void> checkGrades(const Config& config, const std::string& file, const std::vector<size_t>& setAt) {
  for (size_t w = 0; w < std::size(kThresholds); ++w) {
    const ThresholdSpec& warning = kThresholds[w];
    if (!warning.name.starts_with("warning_")) continue;
    std::string critical = "critical_" + std::string(warning.name.substr(8));
    auto c = thresholdIndex(warning.check, critical);
    if (!c || config.thresholds[w] <= config.thresholds[*c]) continue;
    if (setAt[w] == 0 && setAt[*c] == 0) continue;  // refused where they were set
    return base::fail(file + ":" + std::to_string(std::max(setAt[w], setAt[*c])) + ": " + std::string(checks::name(warning.check)) + "." + std::string(warning.name) +
                      " is above " + std::string(checks::name(warning.check)) + "." + critical + ": it would never warn");
  }
  return {};
}

// OBJECT, a word or a double-quoted text, taken from the front of rest.
base::Expected<std::string> takeObject(std::string_view& rest) {
  if (!rest.starts_with('"')) {
    std::string_view word = takeWord(rest);
    if (word.empty()) return base::fail("expected acknowledge CHECK OBJECT [until YYYY-MM-DD] because REASON");
    return std::string(word);
  }
  std::string out;
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] != '"') {
      out += rest[i];
    } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
      out += '"';
      ++i;
    } else {
      rest = trim(rest.substr(i + 1));
      return out;
    }
  }
  return base::fail("the object's closing double quote is missing");
}

base::Expected<void> readAcknowledgement(std::string_view rest, const std::string& origin, Config& config) {
  std::string_view name = takeWord(rest);
  auto check = checks::find(name);
  if (!check) return base::fail("unknown check " + base::quoteShort(name));
  auto object = takeObject(rest);
  if (!object) return base::fail(std::move(object.error()));
  Acknowledgement a{*check, std::move(*object), "", "", origin};
  std::string_view word = takeWord(rest);
  if (word == "until") {
    std::string_view date = takeWord(rest);
    if (!validDate(date)) return base::fail("invalid date " + base::quoteShort(date) + " (want YYYY-MM-DD)");
    a.until = date;
    word = takeWord(rest);
  }
  if (word != "because" || rest.empty()) {
    return base::fail("an acknowledgement needs its reason: acknowledge CHECK OBJECT [until YYYY-MM-DD] because REASON");
  }
  a.reason = rest;
  config.acknowledgements.push_back(std::move(a));
  return {};
}

base::Expected<void> readLine(std::string_view line, const std::string& origin, size_t number, Config& config,
                              std::vector<size_t>& setAt) {
  std::string_view rest = trim(line);
  if (rest.empty() || rest.starts_with('#')) return {};
  std::string_view directive = takeWord(rest);
  if (directive == "threshold") return readThreshold(rest, config, number, setAt);
  if (directive == "acknowledge") return readAcknowledgement(rest, origin, config);
  return base::fail("unknown directive " + base::quoteShort(directive) + " (want threshold or acknowledge)");
}

// A pattern of * (any run of characters) and ? (one byte) against text.
bool globMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

base::Expected<void> readConfigText(std::string_view text, const std::string& file, Config& config) {
  size_t number = 0;
  std::vector<size_t> setAt(std::size(kThresholds), 0);
  while (!text.empty()) {
    ++number;
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string origin = file + ":" + std::to_string(number);
    if (auto read = readLine(line, origin, number, config, setAt); !read) {
      return base::fail(origin + ": " + read.error().text());
    }
  }
  if (auto ordered = checkGrades(config, file, setAt); !ordered) return ordered;
  config.files.push_back(file);
  return {};
}

std::vector<std::string> defaultConfigFiles() {
  std::vector<std::string> candidates = {"/etc/brivane-ostrel/inspect.conf"};
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg != nullptr && *xdg == '/') {
    candidates.push_back(std::string(xdg) + "/brivane-ostrel/inspect.conf");
  } else if (home != nullptr && *home != '\0') {
    candidates.push_back(std::string(home) + "/.config/brivane-ostrel/inspect.conf");
  }
  std::vector<std::string> present;
  for (std::string& f : candidates) {
    if (::access(f.c_str(), F_OK) == 0) present.push_back(std::move(f));
  }
  return present;
}

base::Expected<Config> loadConfig(const std::string& explicitFile) {
  Config config;
  std::vector<std::string> files = defaultConfigFiles();
  if (!explicitFile.empty()) files.push_back(explicitFile);
  for (const std::string& f : files) {
    auto text = base::readSettingsFile(f);
    if (!text) return base::fail(std::move(text.error()));
    if (auto read = readConfigText(*text, f, config); !read) return base::fail(std::move(read.error()));
  }
  return config;
}

bool matches(const Acknowledgement& a, std::string_view object) { return globMatch(a.pattern, object); }

bool expired(const Acknowledgement& a, std::string_view today) { return !a.until.empty() && today > a.until; }

std::string reviewFingerprint(const Config& config, std::string_view today) {
  std::string out;
  for (double v : config.thresholds) {
    auto bits = std::bit_cast<uint64_t>(v);
    out.append(reinterpret_cast<const char*>(&bits), sizeof bits);
  }
  for (const Acknowledgement& a : config.acknowledgements) {
    if (expired(a, today)) continue;
    out += checks::identity(a.check).name;
    out += '\0';
    out += std::to_string(a.pattern.size()) + ":" + a.pattern;
  }
  return out;
}

}  // namespace inspect
