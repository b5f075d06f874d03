// Any text as a printout's job index, against any printout size: an index
// is used whole or not at all, and every job it gives fits the printout.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "manager/JobIndex.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t printoutSize = 0;
  std::memcpy(&printoutSize, data, 8);
  // Small sizes as often as large ones.
  if (data[0] & 1) printoutSize >>= 40;
  const std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);
  const orvel::TJobIndex index = orvel::ParseJobIndex(text, printoutSize);
  Check(index.Ignored.empty() || index.Jobs.empty());
  std::uint64_t previousEnd = 0;
  for (std::size_t i = 0; i < index.Jobs.size(); ++i) {
    const orvel::TJob& job = index.Jobs[i];
    Check(previousEnd <= job.Start && job.Start <= job.End && job.End <= printoutSize);
    Check(job.DuplicateOf <= i);
    previousEnd = job.End;
    const orvel::TJobRow row = orvel::JobRowOf(job);
    Check(row.Time.size() == 19 && row.Peer == job.Peer);
  }
  return 0;
}
