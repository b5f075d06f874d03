#pragma once
// The job index beside a printout held compactly for a list of any length:
// about 56 bytes a job, the peers' and endings' texts kept once, the times
// packed into a number when they have the usual shape. The index is read in
// one pass, in pieces as they are read from the file. A line with a field
// longer than any real value is not a job; such lines are counted.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "manager/JobIndex.h"

namespace orvel {

class TJobTable {
 public:
  std::size_t Count() const { return jobs_.size(); }
  TJob Job(std::size_t index) const;
  TJobRow Row(std::size_t index) const;
  std::uint64_t Start(std::size_t index) const { return jobs_[index].Start; }
  std::uint64_t End(std::size_t index) const { return jobs_[index].End; }
  // Lines that were no jobs: malformed, or with an oversized field.
  std::size_t Skipped() const { return skipped_; }
  // Empty when the index can be used; else why it was ignored.
  const std::string& Ignored() const { return ignored_; }

 private:
  friend class TJobTableReader;
  struct TEntry {
    std::uint64_t Start;
    std::uint64_t End;
    std::uint64_t Received;
    std::uint64_t Started;  // packed, see PackTime
    std::uint64_t Ended;
    std::uint32_t Peer;     // in texts_
    std::uint32_t DuplicateOf;
    std::uint32_t Ending;
  };
  std::string TimeText(std::uint64_t packed) const;

  std::vector<TEntry> jobs_;
  std::vector<std::string> texts_;
  // Times of another shape than the usual one.
  std::string oddTimes_;
  std::size_t skipped_ = 0;
  std::string ignored_;
};

// Reads an index's text in pieces against a printout of printoutSize bytes.
class TJobTableReader {
 public:
  static constexpr std::size_t kLongestPeer = 64;
  static constexpr std::size_t kLongestTime = 40;
  static constexpr std::size_t kLongestEnding = 16;
  static constexpr std::size_t kLongestLine = 512;

  explicit TJobTableReader(std::uint64_t printoutSize) : printoutSize_(printoutSize) {}
  void Add(std::string_view bytes);
  TJobTable Finish();

 private:
  void Line(std::string_view line);
  std::uint32_t Text(std::string_view text);
  std::uint64_t Time(std::string_view text);

  const std::uint64_t printoutSize_;
  TJobTable table_;
  std::string partial_;
  bool overlong_ = false;
  bool headerSeen_ = false;
  std::uint64_t previousEnd_ = 0;
  std::unordered_map<std::string, std::uint32_t> textIds_;
  // Each job's hash with its number, to find the duplicates at the end.
  std::vector<std::pair<std::array<std::uint8_t, 16>, std::uint32_t>> hashes_;
};

TJobTable ReadJobTable(std::string_view text, std::uint64_t printoutSize);

}  // namespace orvel
