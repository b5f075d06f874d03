#pragma once

#include <cstdint>
#include <sys/types.h>
#include <vector>

// What the kernel reports about a running process (from /proc). A process
// that has gone gives 0 or an empty list.

// Proportional set size in KiB: shared pages divided among the processes that
// map them, so summing it over processes counts each page once.
std::int64_t PssKiB(pid_t pid);
std::int64_t RssKiB(pid_t pid);
int ThreadCount(pid_t pid);
int OpenFdCount(pid_t pid);
// The given processes and all their children, grandchildren, ...
std::vector<pid_t> WithDescendants(const std::vector<pid_t>& roots);
