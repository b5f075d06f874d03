/*
 * Turns a job of the index into the texts of its list row and finds a row's cell by its column
 * number.
 */
#include "manager/JobIndex.h"

#include <iterator>

#include "common/OrvelNames.h"

namespace orvel {

std::string ShownTime(const std::string& recorded) {
  constexpr std::size_t kDateAndTime = 19;
  // The first 19 characters reach to the seconds.
  if (recorded.size() < kDateAndTime || recorded[10] != 'T') return recorded;
  std::string time = recorded.substr(0, kDateAndTime);
  time[10] = ' ';
  return time;
}

TJobRow JobRowOf(const TJob& job) {
  return {ShownTime(job.Started), job.Peer, std::to_string(job.Received), job.Ending,
          job.DuplicateOf ? "= " + std::to_string(job.DuplicateOf) : std::string(), job.KeepsLineEnds ? "yes" : "no"};
}

const std::string* JobCell(const TJobRow& row, std::size_t column) {
  // The order here ties column numbers to cells: 0 gives Time, 5 AsSent, 6 null.
  const std::string* const cells[] = {&row.Time, &row.Peer, &row.Size, &row.Ending, &row.Duplicate, &row.AsSent};
  return column < std::size(cells) ? cells[column] : nullptr;
}

}  // namespace orvel
