#include "manager/JobIndex.h"

#include <charconv>
#include <unordered_map>

#include "common/OrvelNames.h"

namespace orvel {
namespace {

constexpr std::string_view kHeader = "#orvel-jobs\t";
constexpr std::string_view kVersion = "1";

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// 2026-12-15T10:42:03.123+01:00
bool IsTime(std::string_view text) {
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return false;
  for (const std::size_t digit : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
    if (text[digit] < '0' || text[digit] > '9') return false;
  return true;
}

bool IsHash(std::string_view text) {
  return text.size() == 32 &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<TJob> ParseJob(std::string_view line) {
  const std::vector<std::string_view> f = Fields(line);
  if (f.size() != 8) return std::nullopt;
  const auto start = Number(f[0]), end = Number(f[1]), received = Number(f[2]);
  if (!start || !end || !received || !IsTime(f[3]) || !IsTime(f[4]) || f[5].empty() || f[6].empty() ||
      !IsHash(f[7]))
    return std::nullopt;
  return TJob{*start, *end, *received, std::string(f[3]), std::string(f[4]), std::string(f[5]), std::string(f[6]),
              std::string(f[7]), 0};
}

TJobIndex Ignored(std::string reason) { return {{}, std::move(reason)}; }

}  // namespace

TJobIndex ParseJobIndex(std::string_view text, std::uint64_t printoutSize) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  if (lines.empty() || !lines[0].starts_with(kHeader)) return Ignored("it has no header");
  if (Fields(lines[0])[1] != kVersion) return Ignored("its format version is not 1");

  TJobIndex index;
  // Keyed by the hash within text, the last field of its line.
  std::unordered_map<std::string_view, std::size_t> firstWithHash;
  std::uint64_t previousEnd = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::optional<TJob> job = ParseJob(lines[i]);
    if (!job) continue;
    if (job->Start > job->End || job->End > printoutSize || job->Start < previousEnd)
      return Ignored("job " + std::to_string(index.Jobs.size() + 1) + " does not fit the printout");
    previousEnd = job->End;
    if (job->Received > 0) {
      const auto [earlier, first] =
          firstWithHash.emplace(lines[i].substr(lines[i].size() - job->Hash.size()), index.Jobs.size() + 1);
      if (!first) job->DuplicateOf = earlier->second;
    }
    index.Jobs.push_back(std::move(*job));
  }
  return index;
}

std::string JobIndexFileName(const std::string& printoutName) {
  return printoutName.substr(0, printoutName.rfind('.')) + std::string(kJobIndexExtension);
}

TJobRow JobRowOf(const TJob& job) {
  // "2026-12-15T10:42:03.123+01:00" shows as "2026-12-15 10:42:03".
  std::string time = job.Started.substr(0, 19);
  time[10] = ' ';
  return {time, job.Peer, std::to_string(job.Received), job.Ending,
          job.DuplicateOf ? "= " + std::to_string(job.DuplicateOf) : std::string()};
}

}  // namespace orvel
