#pragma once
// The job index beside a printout held compactly for a list of any length.
// The jobs are kept in blocks of a few dozen, each job's fields as
// variable-length numbers relative to the job before: a dozen or two bytes
// a job, the peers' hosts and the endings' texts kept once, the times
// packed into a number when they have the usual shape. A job is unpacked
// when its row is shown. The index is read in pieces as they are read from
// the file, and goes on growing by what the service appends. A line with a
// field longer than any real value is not a job; such lines are counted.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/OrvelJobIndexFormat.h"
#include "manager/JobIndex.h"
#include "manager/LineBreakFinder.h"
#include "platform/SharedReadFile.h"

namespace orvel {

// An open-addressed table of numbers by a 32-bit hash of what each stands
// for. A slot holds the hash beside the number, so that a probe passes a
// slot of another hash without looking at what its number stands for, and
// the table grows without hashing anything again.
class THashedNumbers {
 public:
  // The number of the hash that same(number) accepts; when none, number is
  // added under the hash and none is returned.
  template <typename TSame>
  std::optional<std::uint32_t> FindOrAdd(std::uint32_t hash, std::uint32_t number, TSame&& same) {
    if ((count_ + 1) * 4 > size_ * 3) Grow(std::max<std::size_t>(1024, size_ * 2));
    std::size_t slot = hash & (size_ - 1);
    for (; slots_[slot] != 0; slot = (slot + 1) & (size_ - 1)) {
      const auto found = static_cast<std::uint32_t>(slots_[slot]) - 1;
      if (slots_[slot] >> 32 == hash && same(found)) return found;
    }
    slots_[slot] = std::uint64_t{hash} << 32 | (std::uint64_t{number} + 1);
    ++count_;
    return std::nullopt;
  }
  // Room for count numbers without growing. Slots never used are never
  // touched, so that room for more than come costs little memory.
  void Reserve(std::size_t count);

 private:
  struct TFree {
    void operator()(std::uint64_t* slots) const;
  };
  void Grow(std::size_t size);

  // Each the hash times 2^32 plus the number plus one; 0 for a free slot.
  // Taken zeroed from the system, so that a large table is not written
  // twice.
  std::unique_ptr<std::uint64_t[], TFree> slots_;
  std::size_t size_ = 0;
  std::size_t count_ = 0;
};

class TJobTable {
 public:
  TJobTable() = default;
  TJobTable(TJobTable&&) = default;
  TJobTable& operator=(TJobTable&&) = default;

  std::size_t Count() const { return count_; }
  TJob Job(std::size_t index) const;
  TJobRow Row(std::size_t index) const { return JobRowOf(Job(index)); }
  // Lines that were no jobs: malformed, or with an oversized field.
  std::size_t Skipped() const { return skipped_; }
  // Empty when the index can be used; else why it was ignored.
  const std::string& Ignored() const { return ignored_; }
  // Brings copy up to this table: copy is empty or an earlier copy of this
  // table, which has only grown since, or has been ignored whole. Only what
  // is new is copied.
  void CopyGrowthTo(TJobTable& copy) const;

 private:
  friend class TJobTableReader;
  // A job's fields as they are kept: times packed, texts by number.
  struct TPacked {
    std::uint64_t Start = 0;
    std::uint64_t End = 0;
    std::uint64_t Received = 0;
    std::uint64_t Started = 0;
    std::uint64_t Ended = 0;
    std::uint64_t Peer = 0;  // host's number, whether a port follows, the port
    std::uint64_t Ending = 0;
    std::uint64_t DuplicateOf = 0;
    std::uint64_t LineAt = 0;
    std::uint64_t KeepsLineEnds = 0;
  };
  // Bytes appended in chunks of a fixed size that are never written again
  // once full, so that a copy shares them and copies only the last.
  class TChunks {
   public:
    static constexpr std::size_t kChunk = 64 << 10;
    // Where bytes.size() bytes were appended, none of them across a chunk's
    // end; bytes is no longer than a chunk.
    std::uint64_t Append(std::string_view bytes);
    std::string_view At(std::uint64_t at, std::size_t length) const;
    std::uint64_t Size() const { return size_; }
    void CopyGrowthTo(TChunks& copy) const;

   private:
    std::vector<std::shared_ptr<const std::string>> full_;
    std::string last_;
    std::uint64_t size_ = 0;
  };
  // Each text once, numbered in the order of first sight, its bytes in
  // chunks and its place and length in a list that a copy shares likewise.
  // The numbers are found through an open-addressed table of their places,
  // which only the table being read keeps.
  class TTexts {
   public:
    static constexpr std::size_t kLongest = 255;
    TTexts();
    // text is at most kLongest bytes.
    std::uint32_t Number(std::string_view text);
    std::string_view Text(std::uint64_t number) const;
    std::size_t Count() const { return count_; }
    void Reserve(std::size_t count) { numbers_.Reserve(count); }
    // Brings copy, never asked for numbers, up to these texts.
    void CopyGrowthTo(TTexts& copy) const;

   private:
    std::uint32_t Hash(std::string_view text) const;

    TChunks bytes_;
    // Each text's place in bytes_ times 256 plus its length.
    TChunks places_;
    std::size_t count_ = 0;
    THashedNumbers numbers_;
    std::uint64_t seed_ = 0;
  };

  void Append(const TPacked& job);
  std::string TimeText(std::uint64_t packed) const;
  std::string PeerText(std::uint64_t peer) const;

  // Full blocks of jobs, which a copy shares, and the one being written.
  std::vector<std::shared_ptr<const std::string>> blocks_;
  std::string lastBlock_;
  std::size_t count_ = 0;
  // The last job appended, which the next one is written against.
  TPacked last_;
  TTexts hosts_;
  TTexts endings_;
  // Times of another shape than the usual one.
  std::string oddTimes_;
  std::size_t skipped_ = 0;
  std::string ignored_;
};

// Splits a job index's bytes, which come in pieces, into lines: a line
// that ends within a piece is handed over where it lies, one split over
// pieces is kept until its end comes, and of a line longer than longest only
// the length is kept. onLine(line, at, length) gets each whole line without
// its LF, where it begins in the index and its length; line is empty when
// the length is over longest.
class TIndexLineSplitter {
 public:
  explicit TIndexLineSplitter(std::size_t longest) : longest_(longest) {}

  template <typename TOnLine>
  void Add(std::string_view bytes, TOnLine&& onLine) {
    while (!bytes.empty()) {
      const std::size_t newline = FindLineFeed(bytes, 0);
      const std::string_view piece = bytes.substr(0, newline);
      if (newline < bytes.size() && pending_ == 0) {
        Hand(piece.size() <= longest_ ? piece : std::string_view(), piece.size(), onLine);
      } else {
        pending_ += piece.size();
        if (pending_ <= longest_) partial_.append(piece);
        if (newline == bytes.size()) return;
        Hand(pending_ <= longest_ ? std::string_view(partial_) : std::string_view(), pending_, onLine);
        partial_.clear();
        pending_ = 0;
      }
      bytes.remove_prefix(newline + 1);
    }
  }
  // Hands over an unended last line: the index is complete.
  template <typename TOnLine>
  void Finish(TOnLine&& onLine) {
    if (pending_ > 0) Add("\n", onLine);
  }
  // Where the next line begins.
  std::uint64_t LineAt() const { return lineAt_; }

 private:
  template <typename TOnLine>
  void Hand(std::string_view line, std::uint64_t length, TOnLine& onLine) {
    const std::uint64_t at = lineAt_;
    lineAt_ += length + 1;
    onLine(line, at, length);
  }

  const std::size_t longest_;
  std::string partial_;
  // The bytes of the line being read so far, when it began in an earlier piece.
  std::uint64_t pending_ = 0;
  std::uint64_t lineAt_ = 0;
};

// What a line of a job index is to its readers.
enum class TJobLineKind {
  Header,   // the first line; Why tells what is wrong with it, if anything
  Passed,   // a record line, or any line of an ignored index
  Skipped,  // no job: out of form, overlong, or with a field longer than any real value
  Misfit,   // a job that does not fit the printout: the whole index is ignored, for Why
  Job,
};
struct TJobLineVerdict {
  TJobLineKind Kind = TJobLineKind::Passed;
  TJobLineView Job;
  std::string Why;
};

// The rules by which every reader of a job index admits its lines, so that
// all of them find the same jobs, numbered alike, and ignore the same
// indexes: the first line is the header, record lines are passed over, a
// line with a field longer than any real value is no job, and a job that
// does not lie within the printout after the one before makes the whole
// index ignored.
class TJobLineRules {
 public:
  static constexpr std::size_t kLongestPeer = 64;
  static constexpr std::size_t kLongestTime = 40;
  static constexpr std::size_t kLongestEnding = 16;
  static constexpr std::size_t kLongestLine = 512;

  explicit TJobLineRules(std::uint64_t printoutSize) : printoutSize_(printoutSize) {}
  void SetPrintoutSize(std::uint64_t printoutSize) { printoutSize_ = printoutSize; }
  std::uint64_t PrintoutSize() const { return printoutSize_; }
  // A line as TIndexLineSplitter hands it over (its length over
  // kLongestLine when it was too long to keep).
  TJobLineVerdict Judge(std::string_view line, std::uint64_t length);
  // Jobs admitted so far.
  std::size_t Count() const { return count_; }

 private:
  std::uint64_t printoutSize_;
  std::uint64_t previousEnd_ = 0;
  std::size_t count_ = 0;
  bool headerSeen_ = false;
  bool ignored_ = false;
};

// Reads an index's text in pieces against a printout of printoutSize bytes.
// Add reads whole lines and keeps an unended last one until its end comes,
// so that the table can be shown, and grown, between pieces. Duplicates are
// found as the jobs come, against the first job of each hash: some 25
// bytes more for every job whose bytes were not seen before.
class TJobTableReader {
 public:
  static constexpr std::size_t kLongestPeer = TJobLineRules::kLongestPeer;
  static constexpr std::size_t kLongestTime = TJobLineRules::kLongestTime;
  static constexpr std::size_t kLongestEnding = TJobLineRules::kLongestEnding;
  static constexpr std::size_t kLongestLine = TJobLineRules::kLongestLine;

  // Without findDuplicates no job is marked as another's duplicate, and the
  // hash table that finds them over every job is not kept.
  explicit TJobTableReader(std::uint64_t printoutSize, bool findDuplicates = true);
  void Add(std::string_view bytes);
  // The printout grew: the jobs appended to the index may reach further.
  void SetPrintoutSize(std::uint64_t printoutSize) { rules_.SetPrintoutSize(printoutSize); }
  std::uint64_t PrintoutSize() const { return rules_.PrintoutSize(); }
  // The jobs of the whole lines read so far.
  const TJobTable& Table() const { return table_; }
  // Reads an unended last line too: the index is complete.
  TJobTable Finish();
  // Makes room for the jobs of an index of indexSize bytes, so that its
  // tables need not grow as it is read.
  void Expect(std::uint64_t indexSize);

 private:
  using THash = std::array<std::uint8_t, 16>;
  // The first job of every hash, found again through an open-addressed
  // table of their numbers.
  class TFirstJobs {
   public:
    TFirstJobs();
    // The number of the first job with the hash; 0 when job is the first.
    std::uint32_t FirstOf(const THash& hash, std::uint32_t job);
    void Reserve(std::size_t count) { places_.Reserve(count); }

   private:
    static constexpr std::size_t kBlock = 4096;
    struct TFirst {
      THash Hash;
      std::uint32_t Job;
    };
    const TFirst& At(std::uint32_t index) const { return blocks_[index / kBlock][index % kBlock]; }
    std::uint32_t Mixed(const THash& hash) const;

    std::vector<std::unique_ptr<TFirst[]>> blocks_;
    std::uint32_t count_ = 0;
    // The first jobs' places in blocks_.
    THashedNumbers places_;
    std::uint64_t seed_;
  };

  void Line(std::string_view line, std::uint64_t at, std::uint64_t length);
  void Ignore(std::string why);
  std::uint64_t Time(std::string_view text);
  std::uint64_t Peer(std::string_view text);

  TIndexLineSplitter lines_{kLongestLine};
  TJobLineRules rules_;
  bool findDuplicates_;
  TJobTable table_;
  TFirstJobs firstJobs_;
};

TJobTable ReadJobTable(std::string_view text, std::uint64_t printoutSize);

// Reads a job index up to size on a thread of its own, a megabyte at a time,
// into a reader of its own that the owner takes once it is done. The jobs
// read so far can be copied out meanwhile, so that the list shows them as
// they come. Destroying it stops the work.
class TJobIndexReading {
 public:
  TJobIndexReading(std::shared_ptr<const platform::SharedReadFile> index, std::uint64_t size,
                   std::uint64_t printoutSize);
  // Reads on from the index's byte from into jobs, which holds what came
  // before it.
  TJobIndexReading(std::shared_ptr<const platform::SharedReadFile> index, std::uint64_t size,
                   std::unique_ptr<TJobTableReader> jobs, std::uint64_t from);
  ~TJobIndexReading();
  TJobIndexReading(const TJobIndexReading&) = delete;
  TJobIndexReading& operator=(const TJobIndexReading&) = delete;

  bool Done() const { return done_; }
  // Bytes read so far, of Size().
  std::uint64_t Read() const { return read_; }
  std::uint64_t Size() const { return size_; }
  const platform::SharedReadFile& Index() const { return *index_; }
  // Brings shown up to the jobs read so far (TJobTable::CopyGrowthTo).
  void CopyReadTo(TJobTable& shown) const;
  // Once done: the jobs read; a read that failed is raised here.
  std::unique_ptr<TJobTableReader> Take();

 private:
  void Run(std::uint64_t from);

  const std::shared_ptr<const platform::SharedReadFile> index_;
  const std::uint64_t size_;
  // The worker's jobs, copied to published_ after each piece unless the
  // owner is copying from it then; held by publishing_.
  mutable std::mutex publishing_;
  TJobTable published_;
  std::unique_ptr<TJobTableReader> jobs_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<std::uint64_t> read_{0};
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace orvel
