#pragma once
// The service's files in a test's program directory: its settings file,
// written as an operator would, and the names of a port's files.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/OrvelNames.h"
#include "tests/support/TempDir.h"

namespace orvel::test {

// The settings file's text: the ports first to first + count - 1, then the
// further lines of more ("CreateLog=1\n").
inline std::string ServiceIniText(int first, int count, const std::string& more = "") {
  std::string text;
  text.append("[").append(kIniSection).append("]\nPortMin=").append(std::to_string(first));
  text.append("\nPortMax=").append(std::to_string(first + count - 1)).append("\n").append(more);
  return text;
}

// Writes the settings file of the program directory dir with its section's
// lines as given.
inline void WriteServiceIni(const TempDir& dir, const std::string& lines) {
  std::string text;
  text.append("[").append(kIniSection).append("]\n").append(lines);
  WriteAll(dir.File(std::string(kServiceIniName)), text);
}

// Writes the settings file for count ports from first, with more lines.
inline void WriteServiceIni(const TempDir& dir, int first, int count, const std::string& more = "") {
  WriteAll(dir.File(std::string(kServiceIniName)), ServiceIniText(first, count, more));
}

// The path of a port's file in dir: PortFile(dir, 6000, ".mon") is
// "<dir>/06000.mon".
inline std::string PortFile(const TempDir& dir, int port, std::string_view extension) {
  return dir.File(PortFileName(static_cast<std::uint16_t>(port), extension));
}

}  // namespace orvel::test
