#include "cmd/run.hpp"

#include "cmd/fatal.hpp"

int main(int argc, char** argv) {
  return cmd::exitOnException([&] { return cmd::Main(argc, argv); });
}
