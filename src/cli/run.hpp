// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's run sequence: options, the collection, the snapshot file,
// the summary and the upload step.
namespace cli {

// Runs the program and returns its exit status, for main alone to end it
// with: 0 done, 1 a fatal error (reported with base::reportFatal), 2 a
// rejected command line.
int run(int argc, char** argv);

}  // namespace cli
