#pragma once
// A job's bytes as they were sent, taken back from the printout: the record
// there turned every LF into CR LF and ended every received chunk with a
// line end, and the job index keeps where those line ends were added, the
// count of the bytes received and their hash. Free of any toolkit; both the
// viewer and the console program save jobs through it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/OrvelJobIndexFormat.h"

namespace orvel {

// Reads up to size bytes into buffer; 0 at the end.
using TByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;
// Takes the next bytes of the output.
using TByteSink = std::function<void(std::string_view bytes)>;

// What an undoing wrote.
struct TUndone {
  std::uint64_t Size = 0;
  std::string Hash;  // their XXH3-128, 32 lower-case hex digits
  // The recorded bytes did not fit the record: a place of an added line end
  // without its CR LF there, an LF without its CR, or places left over.
  // Nothing is written after the point of damage.
  bool Damaged = false;
};

// The recorded bytes with their line ends undone, streamed to sink (which
// may be empty, to check only): each added line end that record names is
// dropped and every other CR LF becomes the LF it was. Without a record
// (nullptr), every CR LF becomes an LF and any other byte stays: the best
// undoing of a job whose record was not kept. Reads and writes in pieces of
// at most piece bytes.
inline constexpr std::size_t kUndoPiece = 1 << 18;
TUndone UndoLineEnds(const TByteSource& recorded, TLineEndRecordReader* record, const TByteSink& sink,
                     std::size_t piece = kUndoPiece);

// How a job is written: as it was sent (proved by its count and hash), as
// recorded in the printout, or with every CR LF taken as an LF.
enum class TJobForm { AsSent, AsRecorded, EveryCrLf };

// One job of a port's files: its line in the index, read at LineAt.
struct TIndexedJob {
  TJobLine Line;
  std::uint64_t LineAt = 0;
};

// The jobs of an index's text, each with the offset of its line.
std::vector<TIndexedJob> IndexedJobs(std::string_view indexText);

// The job's line read again from the index file at lineAt; none when no
// job's line lies there.
std::optional<TIndexedJob> ReadIndexedJob(const std::string& indexFile, std::uint64_t lineAt);

// Why the job's bytes as sent cannot be proved: "the job index keeps no
// record of its added line ends", "its record of added line ends does not
// fit its bytes in the printout", "its bytes are no longer all in the
// printout", "its bytes as sent are N bytes, the job
// index says M", "the hash of its bytes as sent is not the job index's";
// none when they are the job's. Reads the job whole, writes nothing.
std::optional<std::string> CheckJobAsSent(const std::string& printoutFile, const std::string& indexFile,
                                          const TIndexedJob& job);

// Writes the job in form to sink, read from the files piece by piece; fails
// ("The job's bytes are no longer in <printout>") when the printout ends
// before the job, and as reading the files fails. For
// AsSent, returns the problem CheckJobAsSent would have found, which the
// caller must see before trusting what was written.
std::optional<std::string> WriteJob(const std::string& printoutFile, const std::string& indexFile,
                                    const TIndexedJob& job, TJobForm form, const TByteSink& sink);

}  // namespace orvel
