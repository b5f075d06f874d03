// Any text as a printout's job index, against any printout size: an index
// is used whole or not at all, and every job it gives fits the printout.
// The compact table read in pieces, looked at between them as the viewer
// does while the index grows, ends as one read of the whole text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "manager/JobTable.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckSameJob(const orvel::TJob& a, const orvel::TJob& b) {
  Check(a.Start == b.Start && a.End == b.End && a.Received == b.Received && a.Started == b.Started &&
        a.Ended == b.Ended && a.Peer == b.Peer && a.Ending == b.Ending && a.DuplicateOf == b.DuplicateOf &&
        a.LineAt == b.LineAt && a.KeepsLineEnds == b.KeepsLineEnds);
}

void CheckSameTable(const orvel::TJobTable& a, const orvel::TJobTable& b) {
  Check(a.Count() == b.Count() && a.Skipped() == b.Skipped() && a.Ignored() == b.Ignored());
  for (std::size_t i = 0; i < a.Count(); ++i) CheckSameJob(a.Job(i), b.Job(i));
}

void CheckIndex(std::string_view text, std::uint64_t printoutSize) {
  const orvel::TJobTable table = orvel::ReadJobTable(text, printoutSize);
  Check(table.Ignored().empty() || table.Count() == 0);
  std::uint64_t previousEnd = 0;
  for (std::size_t i = 0; i < table.Count(); ++i) {
    const orvel::TJob job = table.Job(i);
    Check(previousEnd <= job.Start && job.Start <= job.End && job.End <= printoutSize);
    Check(job.DuplicateOf <= i);
    previousEnd = job.End;
    const orvel::TJobRow row = orvel::JobRowOf(job);
    Check(row.Time.size() == 19 && row.Peer == job.Peer);
  }
}

// Pieces of lengths drawn from the seed, the table looked at after each.
void CheckPieces(std::string_view text, std::uint64_t printoutSize, std::uint64_t seed) {
  const orvel::TJobTable whole = orvel::ReadJobTable(text, printoutSize);
  orvel::TJobTableReader reader(printoutSize);
  std::size_t seen = 0;
  for (std::string_view rest = text; !rest.empty();) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    const std::size_t piece = std::min<std::size_t>(rest.size(), (seed >> 33) % 200 + 1);
    reader.Add(rest.substr(0, piece));
    rest.remove_prefix(piece);
    const orvel::TJobTable& table = reader.Table();
    Check(table.Count() >= seen || !table.Ignored().empty());
    seen = table.Count();
    if (seen > 0 && whole.Ignored().empty()) CheckSameJob(table.Job(seen - 1), whole.Job(seen - 1));
  }
  CheckSameTable(reader.Finish(), whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t printoutSize = 0;
  std::memcpy(&printoutSize, data, 8);
  const std::uint64_t seed = printoutSize;
  // Small sizes as often as large ones.
  if (data[0] & 1) printoutSize >>= 40;
  const std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);
  CheckIndex(text, printoutSize);
  CheckPieces(text, printoutSize, seed);
  return 0;
}
