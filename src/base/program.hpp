// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's identity (in the version line, the usage banner, error
// messages, the snapshot's file name and collector field, the session's
// application_name and the upload's User-Agent) and how a program reports
// the error it ends with.
#include <functional>
#include <string_view>

namespace base {

inline constexpr std::string_view kProgramName = "brivane-ostrel";
inline constexpr std::string_view kVersion = "1.0.0";

// Prints "<program>: <message>" on standard error, after whatever standard
// output holds. Messages carry server and service texts: their control
// characters are escaped, so none reaches the terminal.
void printError(std::string_view program, std::string_view message);

// Reports the error a program ends with (printError) and returns its exit
// status, 1, for main to end with.
int reportFatal(std::string_view program, std::string_view message);

// Runs body and returns its exit status. An exception that escapes it (above
// all, memory running out) is reported with reportFatal, never an abort.
int exitOnException(std::string_view program, const std::function<int()>& body);

}  // namespace base
