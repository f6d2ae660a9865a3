#include "inspect/run.hpp"

int main(int argc, char** argv) {
  return inspect::exitOnException(inspect::run, std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
