#pragma once
// The job index's format, NNNNN.jobs beside a port's printout: a header line
// naming the format, its version and the columns, then one tab-separated
// line per recorded connection. The service writes it and the viewer reads
// it through these.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// How a session's connection ended.
enum class TSessionEnding {
  Closed,       // the peer closed the connection, or it failed
  Timeout,      // nothing arrived within the read time-out
  Idle,         // the idle reaction closed it
  Takeover,     // a newer connection on the port took the session over
  Stopped,      // the service stopped
  WriteFailed,  // a file write failed
};

// The index's word for an ending: "closed", "timeout", "idle", "takeover",
// "stopped", "write-failed".
std::string_view EndingWord(TSessionEnding ending);

// The first line of every index: the format's tag, its version and the
// columns, tab-separated.
inline constexpr std::string_view kJobIndexTag = "#orvel-jobs";
inline constexpr std::string_view kJobIndexVersion = "1";
inline constexpr std::string_view kJobIndexHeader =
    "#orvel-jobs\t1\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128";

// Why a header line cannot introduce an index this reader understands
// ("it has no header", "its format version is not 1"); none when it can.
std::optional<std::string> JobIndexHeaderProblem(std::string_view line);

// Local time with milliseconds and the UTC offset: 2026-12-15T10:42:03.123+01:00.
std::string FormatJobTime(std::chrono::system_clock::time_point when);

// One job's line: where its bytes lie in the printout ([Start, End)), how
// many bytes arrived, when it began and ended, the peer ("10.0.0.7:1025"),
// how it ended and the XXH3-128 hash of the bytes as received (32 lower-case
// hex digits).
struct TJobLine {
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
  std::uint64_t Received = 0;
  std::string Started;  // as FormatJobTime writes it
  std::string Ended;
  std::string Peer;
  std::string Ending;  // an EndingWord
  std::string Hash;

  bool operator==(const TJobLine&) const = default;
};

// A job's line as views into the line's text, for a reader that keeps jobs
// in its own form; checked as ParseJobLine checks it.
struct TJobLineView {
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
  std::uint64_t Received = 0;
  std::string_view Started;
  std::string_view Ended;
  std::string_view Peer;
  std::string_view Ending;
  std::string_view Hash;
};

// The line without its line end.
std::string FormatJobLine(const TJobLine& job);
// A line as FormatJobLine writes it (a final CR is allowed); none for a line
// out of form.
std::optional<TJobLine> ParseJobLine(std::string_view line);
std::optional<TJobLineView> ParseJobLineView(std::string_view line);

}  // namespace orvel
