// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a rule may consult besides its own rows: the document, and the
// server's settings as the settings check collected them.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "inspect/document.hpp"

namespace inspect {

class Context {
 public:
  explicit Context(const Document& d);
  const Document& document() const { return doc_; }
  // A server setting's value as pg_settings shows it, when collected.
  std::optional<std::string_view> setting(std::string_view name) const;
  std::optional<int64_t> settingInteger(std::string_view name) const;
  // A setting's value in bytes (its value times its unit, such as 8kB).
  std::optional<int64_t> settingBytes(std::string_view name) const;

 private:
  struct SettingRow {
    std::string_view value;
    std::string_view unit;
  };
  const Document& doc_;
  std::unordered_map<std::string_view, SettingRow> settings_;
};

}  // namespace inspect
