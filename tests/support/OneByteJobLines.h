#pragma once
// The index lines of a printout's one-byte jobs, from byte from up to byte
// to, all with the same bytes: enough of them fill a list of several
// screens.

#include <cstddef>
#include <string>

namespace orvel::test {

inline std::string OneByteJobLines(std::size_t from, std::size_t to) {
  std::string lines;
  for (std::size_t job = from; job < to; ++job)
    lines += std::to_string(job) + "\t" + std::to_string(job + 1) +
             "\t1\t2026-12-15T10:42:03.250+01:00\t2026-12-15T10:42:03.900+01:00\t10.0.0.7:1025\tclosed\t" +
             std::string(32, 'a') + "\r\n";
  return lines;
}

}  // namespace orvel::test
