// The line index over any bytes, added whole or in two pieces: the same
// lines either way, every lookup stays inside the bytes, and a walk through
// the lines finds them as the lookups do, also passing runs of empty lines
// at once.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "manager/LineIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  orvel::TLineIndex whole;
  whole.Add(bytes);
  orvel::TLineIndex pieces;
  const std::size_t split = size == 0 ? 0 : data[0] % size;
  pieces.Add(bytes.substr(0, split));
  pieces.Add(bytes.substr(split));
  if (whole.LineCount() != pieces.LineCount() || whole.LongestLine() != pieces.LongestLine()) std::abort();
  const orvel::TMemoryBytes source(bytes);
  orvel::TLineWalker walker(source, 0, whole.End());
  for (std::uint64_t line = 0; line < whole.LineCount(); ++line) {
    const orvel::TLineSpan span = whole.Line(source, line);
    const orvel::TLineSpan walked = walker.Next();
    if (walked.Start != span.Start || walked.Length != span.Length || walked.PageBreak != span.PageBreak) std::abort();
    if (span.Start + span.Length > size || whole.LineOf(source, span.Start) != line) std::abort();
    if (pieces.LineStart(source, line) != span.Start) std::abort();
  }
  // Runs of empty lines passed in steps of a size the input chooses.
  orvel::TLineWalker byRun(source, 0, whole.End());
  const std::uint64_t step = size == 0 ? 1 : data[size - 1] % 5 + 1;
  for (std::uint64_t line = 0; line < whole.LineCount();) {
    for (std::uint64_t empty = byRun.EmptyLines(step); empty > 0; --empty, ++line)
      if (line >= whole.LineCount() || whole.Line(source, line).Length != 0) std::abort();
    if (line == whole.LineCount()) break;
    const orvel::TLineSpan walked = byRun.Next();
    if (walked.Start != whole.Line(source, line).Start || walked.Length != whole.Line(source, line).Length) std::abort();
    ++line;
  }
  return 0;
}
