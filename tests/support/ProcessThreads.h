#pragma once

#include <cstddef>

namespace orvel::test {

// How many threads this process has right now.
std::size_t ThreadsOfThisProcess();

}  // namespace orvel::test
