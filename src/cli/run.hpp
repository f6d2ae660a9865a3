// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's run sequence: options, the collection, the snapshot file,
// the summary and the upload step.
namespace cli {

// Runs the program and returns its exit status; every fatal error ends it
// here, through fatal (status 1).
int run(int argc, char** argv);

}  // namespace cli
