#pragma once
// The program: options, the run sequence, the snapshot file and the summary.
namespace cmd {

// Runs the whole program and returns its exit status (fatal errors exit directly).
int Main(int argc, char** argv);

}  // namespace cmd
