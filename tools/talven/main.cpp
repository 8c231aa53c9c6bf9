#include <iostream>
#include <string>
#include <vector>

#include "tools/talven/command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return talven::tool::RunTalven(args, std::cout, std::cerr);
}
