#include "common/OrvelJobIndexFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/LocalTime.h"

namespace orvel {
namespace {

constexpr std::size_t kColumns = 8;

// The tab-separated fields of line; false when there are more or fewer
// than the columns.
bool SplitFields(std::string_view line, std::string_view (&fields)[kColumns]) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < kColumns; ++i) {
    const std::size_t tab = line.find('\t', start);
    const bool last = i + 1 == kColumns;
    if ((tab == std::string_view::npos) != last) return false;
    fields[i] = line.substr(start, last ? std::string_view::npos : tab - start);
    start = tab + 1;
  }
  return true;
}

std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// 2026-12-15T10:42:03.123+01:00: the date and time are checked, what follows
// the seconds is kept as written.
bool IsTime(std::string_view text) {
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return false;
  for (const std::size_t digit : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
    if (text[digit] < '0' || text[digit] > '9') return false;
  return true;
}

// A plain loop: find_first_not_of would look each character up in the set
// with a call of its own, 32 calls a line.
bool IsHash(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string_view EndingWord(TSessionEnding ending) {
  switch (ending) {
    case TSessionEnding::Closed:
      return "closed";
    case TSessionEnding::Timeout:
      return "timeout";
    case TSessionEnding::Idle:
      return "idle";
    case TSessionEnding::Takeover:
      return "takeover";
    case TSessionEnding::Stopped:
      return "stopped";
    case TSessionEnding::WriteFailed:
      return "write-failed";
  }
  return "closed";
}

std::optional<std::string> JobIndexHeaderProblem(std::string_view line) {
  if (!line.starts_with(kJobIndexTag) || line.substr(kJobIndexTag.size(), 1) != "\t") return "it has no header";
  line.remove_prefix(kJobIndexTag.size() + 1);
  if (line.substr(0, line.find('\t')) != kJobIndexVersion) {
    return "its format version is not " + std::string(kJobIndexVersion);
  }
  return std::nullopt;
}

std::string FormatJobTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch()).count();
  auto seconds = static_cast<std::time_t>(sinceEpoch / 1000);
  auto millis = static_cast<int>(sinceEpoch % 1000);
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::tm local = platform::LocalTime(seconds);
  const long offset = platform::UtcOffsetMinutes(seconds);
  const long absolute = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                offset < 0 ? '-' : '+', absolute / 60, absolute % 60);
  return text;
}

std::string FormatJobLine(const TJobLine& job) {
  std::string line;
  line.reserve(160);
  line.append(std::to_string(job.Start)).append("\t").append(std::to_string(job.End)).append("\t");
  line.append(std::to_string(job.Received)).append("\t");
  line.append(job.Started).append("\t").append(job.Ended).append("\t");
  line.append(job.Peer).append("\t").append(job.Ending).append("\t").append(job.Hash);
  return line;
}

std::optional<TJobLineView> ParseJobLineView(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string_view f[kColumns];
  if (!SplitFields(line, f)) return std::nullopt;
  const auto start = Number(f[0]), end = Number(f[1]), received = Number(f[2]);
  if (!start || !end || !received || !IsTime(f[3]) || !IsTime(f[4]) || f[5].empty() || f[6].empty() ||
      !IsHash(f[7]))
    return std::nullopt;
  return TJobLineView{*start, *end, *received, f[3], f[4], f[5], f[6], f[7]};
}

std::optional<TJobLine> ParseJobLine(std::string_view line) {
  const auto view = ParseJobLineView(line);
  if (!view) return std::nullopt;
  return TJobLine{view->Start,          view->End,           view->Received,
                  std::string(view->Started), std::string(view->Ended), std::string(view->Peer),
                  std::string(view->Ending),  std::string(view->Hash)};
}

}  // namespace orvel
