// A second process that holds a file the way the service does: it opens
// the file given on the command line with TServerLog, says "open", then
// writes each line it reads from its input as one record and says
// "written" after each.

#include <iostream>
#include <string>

#include "common/OrvelServerLog.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  orvel::TServerLog log(argv[1]);
  std::cout << "open" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    log.AddLine(line, true);
    std::cout << "written" << std::endl;
  }
  return 0;
}
