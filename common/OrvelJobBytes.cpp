/*
 * Rebuilds a job as it was sent from the form the printout keeps. WriteJob opens the files and
 * makes a source over the job's range; UndoLineEnds pulls pieces from it, TUndoing settles what
 * each byte stands for, and TOutput hashes and counts what it passes to the sink. ProblemOf then
 * compares count and hash with the job's line. The sink has had its bytes by then, so a problem is
 * known only after the output is written.
 */
#include "common/OrvelJobBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/SharedReadFile.h"

namespace orvel {
namespace {

constexpr std::uint64_t kNoPlace = std::numeric_limits<std::uint64_t>::max();

// The canonical form has a fixed byte order, so the text is the same on every machine. Each
// snprintf ends with a zero that the next one overwrites; the array's extra byte is for the last.
std::string HashText(const XXH3_state_t& state) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&state));
  char hex[2 * sizeof canonical.digest + 1];
  for (std::size_t i = 0; i < sizeof canonical.digest; ++i) {
    std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned>(canonical.digest[i]));
  }
  return hex;
}

// The output gathered into pieces, hashed and counted as it is handed on.
class TOutput {
 public:
  TOutput(const TByteSink& sink, std::size_t piece)
      : sink_(sink), piece_(piece), buffer_(std::make_unique_for_overwrite<char[]>(piece)) {
    XXH3_128bits_reset(&state_);
  }
  void Put(const char* bytes, std::size_t size) {
    // Held bytes go out first, which keeps the order. With a piece of 10 and 6 held, 5 more flush
    // the 6 and are then held; 10 or more also flush and go to the sink uncopied.
    if (used_ + size > piece_) Flush();
    if (size >= piece_) {
      Hand(bytes, size);
      return;
    }
    std::memcpy(buffer_.get() + used_, bytes, size);
    used_ += size;
  }
  void Put(char byte) {
    if (used_ == piece_) Flush();
    buffer_[used_++] = byte;
  }
  TUndone Finish(bool damaged) {
    // Bytes still held are in neither the count nor the hash.
    Flush();
    return {size_, HashText(state_), damaged};
  }

 private:
  void Flush() {
    Hand(buffer_.get(), used_);
    used_ = 0;
  }
  void Hand(const char* bytes, std::size_t size) {
    if (size == 0) return;
    XXH3_128bits_update(&state_, bytes, size);
    size_ += size;
    if (sink_) sink_(std::string_view(bytes, size));
  }

  const TByteSink& sink_;
  const std::size_t piece_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t size_ = 0;
  XXH3_state_t state_;
};

// Reads the recorded bytes left to right, piece by piece, counting the
// bytes as sent; the next added line end is due when that count reaches
// its place.
class TUndoing {
 public:
  TUndoing(TLineEndRecordReader* record, TOutput& out) : record_(record), out_(out) { NextPlace(); }

  // False once damaged.
  bool Piece(const char* from, const char* end) {
    while (from < end && !damaged_) {
      // A line end being dropped and a CR whose partner is unread may both be split between two
      // calls, so these states outlive the piece.
      if (dropping_ > 0) {
        damaged_ = *from++ != (dropping_ == 2 ? '\r' : '\n');
        if (--dropping_ == 0) NextPlace();
      } else if (carriageReturn_) {
        carriageReturn_ = false;
        // The held CR was the last byte of the piece before. With an LF after it the two are one
        // LF; otherwise the CR goes out alone and this byte is looked at again on the next turn.
        const bool pair = *from == '\n';
        from += pair ? 1 : 0;
        Sent(pair ? '\n' : '\r');
      } else if (sent_ == next_) {
        dropping_ = 2;
      } else {
        from = Run(from, end);
      }
    }
    return !damaged_;
  }

  bool Finish() {
    if (carriageReturn_) {
      carriageReturn_ = false;
      if (record_) damaged_ = true;  // a job's record ends with a line end
      else Sent('\r');
    }
    // A half-dropped line end, a place never reached and a broken record all count as damage.
    // NextPlace gets no place both when the record ends and when it breaks, so the two are told
    // apart here.
    if (dropping_ > 0 || (record_ && (next_ != kNoPlace || record_->Damaged()))) damaged_ = true;
    return !damaged_;
  }

 private:
  void NextPlace() {
    if (!record_) {
      next_ = kNoPlace;
      return;
    }
    const auto place = record_->Next();
    next_ = place.value_or(kNoPlace);
    if (place && *place <= sent_) damaged_ = true;
  }

  void Sent(char byte) {
    out_.Put(byte);
    ++sent_;
  }

  // The bytes up to the next LF, or to the next place, whichever is first:
  // every byte stands for itself but the CR of a CR LF.
  const char* Run(const char* from, const char* end) {
    const auto* found = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    const char* lineFeed = found ? found : end;
    const bool pair = found && lineFeed > from && lineFeed[-1] == '\r';
    // A CR at the piece's end may begin a CR LF that the next piece ends.
    const bool open = !found && end > from && end[-1] == '\r';
    const char* plainEnd = lineFeed - (pair || open ? 1 : 0);
    const auto plain = static_cast<std::uint64_t>(plainEnd - from);
    // Equality counts as reached. For abc CR LF with three bytes to go, plain is 3 and the CR LF
    // is the added line end, which Piece drops next; let past, it would go out as an LF.
    if (plain >= next_ - sent_) {
      const auto due = static_cast<std::size_t>(next_ - sent_);
      out_.Put(from, due);
      sent_ = next_;
      return from + due;
    }
    out_.Put(from, static_cast<std::size_t>(plain));
    sent_ += plain;
    if (pair) {
      Sent('\n');
      return lineFeed + 1;
    }
    if (open) {
      carriageReturn_ = true;
      return end;
    }
    if (!found) return end;
    // An LF without its CR: the service never writes one.
    if (record_) {
      damaged_ = true;
      return lineFeed;
    }
    Sent('\n');
    return lineFeed + 1;
  }

  TLineEndRecordReader* record_;
  TOutput& out_;
  std::uint64_t sent_ = 0;
  std::uint64_t next_ = kNoPlace;
  int dropping_ = 0;  // bytes of an added line end still to drop
  bool carriageReturn_ = false;
  bool damaged_ = false;
};

// The bytes of a file from offset from to offset to, read as asked.
TByteSource RangeOf(const platform::SharedReadFile& file, std::uint64_t from, std::uint64_t to) {
  // The source refers to file, which must outlive it, but keeps its own from and moves it on by
  // what was read. A to below from would make the difference wrap.
  return [&file, from, to](char* buffer, std::size_t size) mutable {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, to - from));
    if (wanted == 0) return std::size_t{0};
    const std::size_t got = file.ReadAt(from, buffer, wanted);
    from += got;
    return got;
  };
}

// The file as it is now; a job whose bytes lie past its end is cut short
// and fails its check.
platform::SharedReadFile OpenShared(const std::string& path) { return platform::SharedReadFile::Open(path); }

std::optional<std::string> ProblemOf(const TUndone& undone, const TJobLine& line) {
  if (undone.Damaged) return "its record of added line ends does not fit its bytes in the printout";
  if (undone.Size != line.Received)
    return "its bytes as sent are " + std::to_string(undone.Size) + " bytes, the job index says " +
           std::to_string(line.Received);
  if (undone.Hash != line.Hash) return "the hash of its bytes as sent is not the job index's";
  return std::nullopt;
}

}  // namespace

TUndone UndoLineEnds(const TByteSource& recorded, TLineEndRecordReader* record, const TByteSink& sink,
                     std::size_t piece) {
  TOutput out(sink, piece);
  TUndoing undoing(record, out);
  const auto buffer = std::make_unique_for_overwrite<char[]>(piece);
  for (std::size_t got; (got = recorded(buffer.get(), piece)) > 0;) {
    if (!undoing.Piece(buffer.get(), buffer.get() + got)) return out.Finish(true);
  }
  return out.Finish(!undoing.Finish());
}

std::vector<TIndexedJob> IndexedJobs(std::string_view indexText) {
  std::vector<TIndexedJob> jobs;
  for (std::size_t start = 0; start < indexText.size();) {
    std::size_t end = indexText.find('\n', start);
    if (end == std::string_view::npos) end = indexText.size();
    if (auto line = ParseJobLine(indexText.substr(start, end - start))) jobs.push_back({std::move(*line), start});
    start = end + 1;
  }
  return jobs;
}

std::optional<TIndexedJob> ReadIndexedJob(const std::string& indexFile, std::uint64_t lineAt) {
  const platform::SharedReadFile file = OpenShared(indexFile);
  char text[1024];
  const std::size_t got = file.ReadAt(lineAt, text, sizeof text);
  const std::string_view line(text, got);
  auto parsed = ParseJobLine(line.substr(0, line.find('\n')));
  // The line's LF must be among the bytes read: a line cut short could still parse with a wrong
  // last number, 1234 read as 12.
  if (!parsed || line.find('\n') == std::string_view::npos) return std::nullopt;
  return TIndexedJob{std::move(*parsed), lineAt};
}

std::optional<std::string> CheckJobAsSent(const std::string& printoutFile, const std::string& indexFile,
                                          const TIndexedJob& job) {
  // WriteJob would throw for this; here it is a problem to be told. Without a record the test is
  // skipped, and WriteJob names that before it opens a file.
  if (job.Line.LineEnds && OpenShared(printoutFile).Size() < job.Line.End)
    return "its bytes are no longer all in the printout";
  return WriteJob(printoutFile, indexFile, job, TJobForm::AsSent, {});
}

std::optional<std::string> WriteJob(const std::string& printoutFile, const std::string& indexFile,
                                    const TIndexedJob& job, TJobForm form, const TByteSink& sink) {
  const TJobLine& line = job.Line;
  if (form == TJobForm::AsSent && !line.LineEnds) return "the job index keeps no record of its added line ends";
  const platform::SharedReadFile printout = OpenShared(printoutFile);
  if (printout.Size() < line.End) throw std::runtime_error("The job's bytes are no longer in " + printoutFile);
  // The max makes a job whose End is below its Start an empty range instead of a wrapped one.
  const TByteSource recorded = RangeOf(printout, line.Start, std::max(line.Start, line.End));
  if (form == TJobForm::AsRecorded) {
    const auto buffer = std::make_unique_for_overwrite<char[]>(kUndoPiece);
    for (std::size_t got; (got = recorded(buffer.get(), kUndoPiece)) > 0;) sink(std::string_view(buffer.get(), got));
    return std::nullopt;
  }
  if (form == TJobForm::EveryCrLf) {
    // Nothing is compared in this form, so returning none proves nothing about the bytes.
    UndoLineEnds(recorded, nullptr, sink);
    return std::nullopt;
  }
  // The record is the LineEnds bytes right before the job's line: with LineAt 500 and LineEnds
  // 403, one full line of mark, 400 digits and CR LF, it is [97, 500). A size above LineAt would
  // wrap the subtraction below.
  if (*line.LineEnds > job.LineAt) return "its record of added line ends does not fit its bytes in the printout";
  const platform::SharedReadFile index = OpenShared(indexFile);
  TLineEndRecordReader record(RangeOf(index, job.LineAt - *line.LineEnds, job.LineAt));
  return ProblemOf(UndoLineEnds(recorded, &record, sink), line);
}

}  // namespace orvel
