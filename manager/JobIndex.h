#pragma once
// A job of the index the service keeps beside a printout (NNNNN.jobs): one
// line per recorded connection with the byte range it took in the printout
// (read by TJobTableReader, manager/JobTable.h), and the job list's row of
// it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/OrvelNames.h"  // JobIndexFileName

namespace orvel {

struct TJob {
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
  std::uint64_t Received = 0;
  std::string Started;  // as written: 2026-12-15T10:42:03.123+01:00
  std::string Ended;
  std::string Peer;     // 10.0.0.7:1025
  std::string Ending;   // closed, timeout, idle, takeover, stopped, write-failed
  std::string Hash;     // 32 hex digits
  // The number (from 1) of the earlier job with the same bytes, 0 if none.
  std::size_t DuplicateOf = 0;
  // Where the job's line lies in the index, and whether the index keeps its
  // record of added line ends, which gives the job back as it was sent.
  std::uint64_t LineAt = 0;
  bool KeepsLineEnds = false;
};

// The columns of the job list: start time "2026-12-15 10:42:03", peer,
// bytes received, how the job ended, the duplicate mark, and whether the
// job can be saved exactly as sent ("yes", else "no").
struct TJobRow {
  std::string Time;
  std::string Peer;
  std::string Size;
  std::string Ending;
  std::string Duplicate;  // "= 3" for a duplicate of job 3, else empty
  std::string AsSent;
};
TJobRow JobRowOf(const TJob& job);
// A recorded time as the viewer shows it everywhere: the job list and the
// job's status show "2026-12-15T10:42:03.123+01:00" as "2026-12-15 10:42:03";
// a time in another form shows as it is.
std::string ShownTime(const std::string& recorded);
// The row's cell in the job list's column (see kViewerForm.JobColumns);
// null past the last column.
const std::string* JobCell(const TJobRow& row, std::size_t column);

}  // namespace orvel
