#pragma once
// The job index's format, NNNNN.jobs beside a port's printout: a header line
// naming the format, its version and the columns, then one tab-separated
// line per recorded connection, each right after the lines of its record of
// added line ends. The service writes it and the viewer reads it through
// these.

#include <chrono>
#include <cstdint>
#include <functional>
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
// Version 1 had no line-ends column and no record lines; its lines are read
// as jobs without a record, under either header, since the service appends
// lines of the new version to an index begun by an older one.
inline constexpr std::string_view kJobIndexVersion = "2";
inline constexpr std::string_view kJobIndexHeader =
    "#orvel-jobs\t2\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\tline-ends";

// Why a header line cannot introduce an index this reader understands
// ("it has no header", "its format version is not 1 or 2"); none when it can.
std::optional<std::string> JobIndexHeaderProblem(std::string_view line);

// Local time with milliseconds and the UTC offset: 2026-12-15T10:42:03.123+01:00.
std::string FormatJobTime(std::chrono::system_clock::time_point when);

// One job's line: where its bytes lie in the printout ([Start, End)), how
// many bytes arrived, when it began and ended, the peer ("10.0.0.7:1025"),
// how it ended and the XXH3-128 hash of the bytes as received (32 lower-case
// hex digits). LineEnds is the size in bytes of the job's record of added
// line ends, the record lines right before this line; none for a line of
// version 1, or when the record could not be kept ("-").
struct TJobLine {
  std::uint64_t Start = 0;
  std::uint64_t End = 0;
  std::uint64_t Received = 0;
  std::string Started;  // as FormatJobTime writes it
  std::string Ended;
  std::string Peer;
  std::string Ending;  // an EndingWord
  std::string Hash;
  std::optional<std::uint64_t> LineEnds;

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
  std::optional<std::uint64_t> LineEnds;
};

// The line without its line end.
std::string FormatJobLine(const TJobLine& job);
// A line as FormatJobLine writes it (a final CR is allowed); none for a line
// out of form.
std::optional<TJobLine> ParseJobLine(std::string_view line);
std::optional<TJobLineView> ParseJobLineView(std::string_view line);

// --- The record of added line ends ---
//
// The printout ends every received chunk's record with CR LF; where the
// chunk did not end with an LF of its own, or was one lone LF, that line end
// was added. A job's record names the places of the added line ends, each
// as the count of bytes received since the one before (since the job began,
// for the first). The counts are numbers of five bits a character, in the
// characters A-Z a-z 0-9 - _, lowest bits first, the sixth bit set on every
// character but a number's last. Each count is written doubled, plus one
// when a repeat number r follows: the same count then stands r + 2 times.
// Split anywhere into record lines of "+" and at most kRecordLineLength
// characters, written before the job's line.

inline constexpr char kRecordLineMark = '+';
inline constexpr std::size_t kRecordLineLength = 400;

// Whether a line of the index is a record line (which a reader of jobs
// passes over).
inline bool IsRecordLine(std::string_view line) { return !line.empty() && line[0] == kRecordLineMark; }

// Builds a job's record chunk by chunk; holds one record line at most, so
// that a job of any size costs the service the same memory. Used under its
// session's lock.
class TLineEndRecordWriter {
 public:
  void Reset();
  // A chunk of size bytes was received and recorded, with a line end of its
  // own added or not.
  void Chunk(std::uint64_t size, bool lineEndAdded);
  // A full record line ("+..."), taken away; empty while none is full.
  std::string TakeFullLine();
  // At the job's end: the rest of the record as its last line; empty when
  // nothing is left.
  std::string TakeLastLine();

 private:
  void CloseRun();
  void Put(std::uint64_t value);

  std::uint64_t sinceLast_ = 0;
  std::uint64_t runCount_ = 0;
  std::uint64_t runDistance_ = 0;
  std::string text_;
};

// Reads a record back, the places of the added line ends one by one as
// counts of bytes received from the job's start. Pulls the record's bytes,
// its lines with their CR LF, from read as it needs them; anything out of
// form makes it Damaged, and it yields no further place.
class TLineEndRecordReader {
 public:
  // Reads up to size bytes into buffer; 0 at the end.
  using TRead = std::function<std::size_t(char* buffer, std::size_t size)>;
  explicit TLineEndRecordReader(TRead read) : read_(std::move(read)) {}

  // The next place; none at the record's end or once damaged.
  std::optional<std::uint64_t> Next();
  bool Damaged() const { return damaged_; }

 private:
  std::optional<std::uint64_t> Number();
  int Digit();
  int Byte();

  TRead read_;
  char buffer_[4096];
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool lineStart_ = true;
  bool damaged_ = false;
  std::uint64_t place_ = 0;
  std::uint64_t distance_ = 0;
  std::uint64_t repeats_ = 0;
};

}  // namespace orvel
