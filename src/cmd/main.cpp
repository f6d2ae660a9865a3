#include "cmd/run.hpp"

int main(int argc, char** argv) { return cmd::Main(argc, argv); }
