#pragma once
// What the viewer benchmarks of both toolkits share: the clock and a
// printout written as the service writes one.

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>

namespace orvel::bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lines as the service writes a printout: one per received chunk, CR LF.
inline void WritePrintout(const std::string& path, std::size_t bytes, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  std::string line;
  std::size_t written = 0;
  for (unsigned n = 0; written < bytes; ++n) {
    line = "INVOICE 2026/" + std::to_string(n) + "  Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1  qty 12  price 4.50  ";
    line.append(n % 7 * 6, '.');
    line += "\r\n";
    out << line;
    written += line.size();
  }
}

}  // namespace orvel::bench
