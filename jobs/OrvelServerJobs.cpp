// OrvelServerJobs: lists the jobs of a printout and writes one of them as
// it was sent, for scripts (OrvelServerJobs 06000.mon last | nc printer 9100).

#include <iostream>
#include <string>
#include <vector>

#include "jobs/JobsCommand.h"
#include "platform/StandardOutput.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string errors;
  const int code = orvel::RunJobsCommand(
      arguments, [](std::string_view bytes) { orvel::platform::WriteStandardOutput(bytes); }, errors);
  std::cerr << errors;
  return code;
}
