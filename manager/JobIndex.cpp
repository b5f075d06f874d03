#include "manager/JobIndex.h"

#include <iterator>
#include <unordered_map>

#include "common/OrvelJobIndexFormat.h"
#include "common/OrvelNames.h"

namespace orvel {
namespace {

TJobIndex Ignored(std::string reason) { return {{}, std::move(reason)}; }

}  // namespace

TJobIndex ParseJobIndex(std::string_view text, std::uint64_t printoutSize) {
  std::vector<std::string_view> lines;
  std::vector<std::uint64_t> lineAt;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    lineAt.push_back(start);
    start = end + 1;
  }
  if (lines.empty()) return Ignored("it has no header");
  if (auto problem = JobIndexHeaderProblem(lines[0])) return Ignored(std::move(*problem));

  TJobIndex index;
  // Keyed by the hash within text.
  std::unordered_map<std::string_view, std::size_t> firstWithHash;
  std::uint64_t previousEnd = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::optional<TJobLineView> line = ParseJobLineView(lines[i]);
    if (!line) continue;
    TJob job{line->Start,  line->End, line->Received, std::string(line->Started), std::string(line->Ended),
             std::string(line->Peer), std::string(line->Ending), std::string(line->Hash), 0, lineAt[i],
             line->LineEnds.has_value()};
    if (job.Start > job.End || job.End > printoutSize || job.Start < previousEnd)
      return Ignored("job " + std::to_string(index.Jobs.size() + 1) + " does not fit the printout");
    previousEnd = job.End;
    if (job.Received > 0) {
      const auto [earlier, first] = firstWithHash.emplace(line->Hash, index.Jobs.size() + 1);
      if (!first) job.DuplicateOf = earlier->second;
    }
    index.Jobs.push_back(std::move(job));
  }
  return index;
}

std::string ShownTime(const std::string& recorded) {
  constexpr std::size_t kDateAndTime = 19;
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
  const std::string* const cells[] = {&row.Time, &row.Peer, &row.Size, &row.Ending, &row.Duplicate, &row.AsSent};
  return column < std::size(cells) ? cells[column] : nullptr;
}

}  // namespace orvel
