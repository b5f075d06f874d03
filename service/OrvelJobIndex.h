#pragma once
// A connection's job as the sessions gather it for the job index: where
// its bytes went in the printout, when and from where they came and a hash
// of what was received.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/OrvelJobIndexFormat.h"

namespace orvel {

// One connection's job while it is recorded: what arrived, its hash, and
// where its records went in the printout. Used under its session's lock.
class TJobRecord {
 public:
  TJobRecord();
  ~TJobRecord();
  TJobRecord(const TJobRecord&) = delete;
  TJobRecord& operator=(const TJobRecord&) = delete;

  // A new job from peer ("a.b.c.d:port"), connected at started.
  void Begin(std::string peer, std::chrono::system_clock::time_point started);
  // Bytes received, as they came, before any conversion.
  void Received(std::string_view bytes);
  // Where a record of the job went in the printout: the first one sets the
  // job's start, every one its end.
  void Placed(std::uint64_t start, std::uint64_t end);
  // A record of the job went to the printout's end, which was not asked for.
  void Extended() { endKnown_ = false; }
  // A chunk of size bytes was recorded; whether its record got a line end
  // the peer did not send. Returns a full line of the record of added line
  // ends to be written to the index before the job's line, or empty.
  std::string Recorded(std::uint64_t size, bool lineEndAdded);
  // The record's last line, taken at the job's end; empty when none.
  std::string TakeLastRecordLine() { return lineEnds_.TakeLastLine(); }
  // A record line reached the index whole, or not: a record missing a line
  // is not kept.
  void RecordLineWritten(std::size_t length) { recordBytes_ += length + 2; }
  void RecordLost() { recordKept_ = false; }
  bool RecordKept() const { return recordKept_; }
  bool HasRecords() const { return start_.has_value(); }
  // Whether the job's end is known without asking the printout's size.
  bool EndKnown() const { return HasRecords() && endKnown_; }

  // The index line, without its line end. A job that placed no record lies
  // at printoutEnd, the printout's size when it ended; a job whose end is
  // not known ends there.
  std::string Line(TSessionEnding ending, std::chrono::system_clock::time_point ended,
                   std::uint64_t printoutEnd) const;

 private:
  struct Hash;
  std::unique_ptr<Hash> hash_;
  std::string peer_;
  std::chrono::system_clock::time_point started_;
  std::uint64_t received_ = 0;
  std::optional<std::uint64_t> start_;
  std::uint64_t end_ = 0;
  bool endKnown_ = true;
  TLineEndRecordWriter lineEnds_;
  std::uint64_t recordBytes_ = 0;
  bool recordKept_ = true;
};

}  // namespace orvel
