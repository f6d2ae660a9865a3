// SPDX-License-Identifier: Apache-2.0
// The table of formats against what is written by hand about it: a format
// added to the table and not to the manual page or the bash completion
// fails here.
#include "inspect/app/formats.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/file.hpp"

namespace {

// The line after the one that starts with start.
std::string lineAfter(const std::string& text, const std::string& start) {
  size_t at = text.find(start);
  if (at == std::string::npos) return "";
  size_t begin = text.find('\n', at) + 1;
  return text.substr(begin, text.find('\n', begin) - begin);
}

TEST(InspectFormats, TheManualPageAndTheCompletionNameEveryFormat) {
  std::string names, listed;
  for (const inspect::Format& f : inspect::formats()) {
    names += (names.empty() ? "" : " ") + std::string(f.name);
    listed += (listed.empty() ? "" : " | ") + std::string(f.name);
  }
  const std::string root = OSTREL_SOURCE_DIR;
  std::string completion = base::readFile(root + "/packaging/completion.bash").value();
  EXPECT_EQ(lineAfter(completion, "    -format)"), "      _brivane_ostrel_reply -W '" + names + "'");
  std::string man = base::readFile(root + "/packaging/brivane-ostrel-inspect.1").value();
  EXPECT_NE(man.find(".BR \\-format \" \" " + listed + "\nWhat to write:\n"), std::string::npos);
  for (const inspect::Format& f : inspect::formats()) {
    std::string entry = "\n.B " + std::string(f.name) + "\n";
    size_t at = man.find(".BR \\-format \" \" ");
    EXPECT_NE(man.find(entry, at), std::string::npos) << f.name << " has no entry under -format";
  }
}

// The table's own sense: the view first, each document with the mode its
// file gets, a plugin with its state.
TEST(InspectFormats, EveryKindWritesWhatItsRunExpects) {
  ASSERT_FALSE(inspect::formats().empty());
  EXPECT_EQ(inspect::formats().front().kind, inspect::FormatKind::View);
  for (const inspect::Format& f : inspect::formats()) {
    SCOPED_TRACE(std::string(f.name));
    EXPECT_EQ(inspect::formatNamed(f.name), &f);
    bool view = f.kind == inspect::FormatKind::View;
    EXPECT_EQ(f.snapshot == nullptr, view);
    EXPECT_EQ(f.fleet == nullptr, view);
    EXPECT_EQ(f.fileMode != 0, f.kind == inspect::FormatKind::Document);
  }
  EXPECT_EQ(inspect::formatNamed("xml"), nullptr);
}

}  // namespace
