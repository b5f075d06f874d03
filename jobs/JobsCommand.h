#pragma once
// The work of OrvelServerJobs, the console program that lists a printout's
// jobs and writes one of them as it was sent, apart from its process: the
// arguments in, the output and the messages out, an exit code back.

#include <string>
#include <vector>

#include "common/OrvelJobBytes.h"

namespace orvel {

// The exit codes: done; wrong use, or a file that cannot be read or
// written; a job that cannot be proved as sent, refused.
inline constexpr int kJobsDone = 0;
inline constexpr int kJobsFailed = 1;
inline constexpr int kJobsRefused = 2;

// Runs the program with its arguments (without the program's name); the
// list or the job goes to out when no file is named, every message to
// errors.
int RunJobsCommand(const std::vector<std::string>& arguments, const TByteSink& out, std::string& errors);

}  // namespace orvel
