#include "cli/fatal.hpp"
#include "cli/run.hpp"

int main(int argc, char** argv) {
  return cli::exitOnException([&] { return cli::run(argc, argv); });
}
