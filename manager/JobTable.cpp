#include "manager/JobTable.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "common/OrvelJobIndexFormat.h"

namespace orvel {
namespace {

constexpr std::uint64_t kOddTime = 1ull << 63;

// The 16 bytes of a hash that the format's reader has checked: 32 lower-case
// hexadecimal digits.
std::array<std::uint8_t, 16> HashBytes(std::string_view text) {
  std::array<std::uint8_t, 16> hash{};
  for (std::size_t i = 0; i < hash.size(); ++i) {
    std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, hash[i], 16);
  }
  return hash;
}

std::optional<std::uint64_t> Digits(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The fields of the usual time shape, each with its width in digits and in
// bits: year, month, day, hour, minute, second, milliseconds, and the zone's
// hours and minutes.
struct TTimeField {
  std::size_t At;
  std::size_t Digits;
  unsigned Bits;
};
constexpr TTimeField kTimeFields[] = {{0, 4, 14}, {5, 2, 4},  {8, 2, 5},  {11, 2, 5}, {14, 2, 6},
                                      {17, 2, 6}, {20, 3, 10}, {24, 2, 5}, {27, 2, 6}};
constexpr std::string_view kTimeShape = "0000-00-00T00:00:00.000+00:00";

std::string FormatPacked(std::uint64_t packed) {
  std::string text(kTimeShape);
  text[23] = (packed & 1) ? '-' : '+';
  packed >>= 1;
  for (auto field = std::rbegin(kTimeFields); field != std::rend(kTimeFields); ++field) {
    std::uint64_t value = packed & ((1ull << field->Bits) - 1);
    packed >>= field->Bits;
    for (std::size_t digit = field->Digits; digit-- > 0; value /= 10)
      text[field->At + digit] = static_cast<char>('0' + value % 10);
  }
  return text;
}

// The time as a number when it has the usual shape and comes back from it
// unchanged.
std::optional<std::uint64_t> PackTime(std::string_view text) {
  if (text.size() != kTimeShape.size() || (text[23] != '+' && text[23] != '-')) return std::nullopt;
  std::uint64_t packed = 0;
  for (const TTimeField& field : kTimeFields) {
    const auto value = Digits(text.substr(field.At, field.Digits));
    if (!value || *value >= (1ull << field.Bits)) return std::nullopt;
    packed = packed << field.Bits | *value;
  }
  packed = packed << 1 | (text[23] == '-' ? 1 : 0);
  if (FormatPacked(packed) != text) return std::nullopt;
  return packed;
}

}  // namespace

std::string TJobTable::TimeText(std::uint64_t packed) const {
  if (!(packed & kOddTime)) return FormatPacked(packed);
  return oddTimes_.substr(static_cast<std::size_t>((packed & ~kOddTime) >> 8), packed & 0xFF);
}

TJob TJobTable::Job(std::size_t index) const {
  const TEntry& entry = jobs_[index];
  return TJob{entry.Start,          entry.End,    entry.Received, TimeText(entry.Started), TimeText(entry.Ended),
              texts_[entry.Peer], texts_[entry.Ending], {}, entry.DuplicateOf};
}

TJobRow TJobTable::Row(std::size_t index) const { return JobRowOf(Job(index)); }

std::uint32_t TJobTableReader::Text(std::string_view text) {
  const auto [found, added] = textIds_.emplace(std::string(text), static_cast<std::uint32_t>(table_.texts_.size()));
  if (added) table_.texts_.emplace_back(text);
  return found->second;
}

std::uint64_t TJobTableReader::Time(std::string_view text) {
  if (const auto packed = PackTime(text)) return *packed;
  const std::uint64_t at = table_.oddTimes_.size();
  table_.oddTimes_.append(text);
  return kOddTime | at << 8 | text.size();
}

void TJobTableReader::Line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!table_.ignored_.empty()) return;
  if (!headerSeen_) {
    headerSeen_ = true;
    if (auto problem = JobIndexHeaderProblem(line)) table_.ignored_ = std::move(*problem);
    return;
  }
  const auto job = ParseJobLineView(line);
  if (!job || job->Started.size() > kLongestTime || job->Ended.size() > kLongestTime ||
      job->Peer.size() > kLongestPeer || job->Ending.size() > kLongestEnding) {
    ++table_.skipped_;
    return;
  }
  if (job->Start > job->End || job->End > printoutSize_ || job->Start < previousEnd_) {
    table_.ignored_ = "job " + std::to_string(table_.jobs_.size() + 1) + " does not fit the printout";
    return;
  }
  previousEnd_ = job->End;
  const auto number = static_cast<std::uint32_t>(table_.jobs_.size() + 1);
  if (job->Received > 0) hashes_.emplace_back(HashBytes(job->Hash), number);
  table_.jobs_.push_back({job->Start, job->End, job->Received, Time(job->Started), Time(job->Ended),
                          Text(job->Peer), 0, Text(job->Ending)});
}

// A line longer than any job's is counted and its bytes are not kept.
void TJobTableReader::Add(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, newline);
    if (!overlong_ && partial_.size() + piece.size() <= kLongestLine) {
      partial_.append(piece);
    } else if (!overlong_) {
      overlong_ = true;
      partial_.clear();
    }
    if (newline == std::string_view::npos) return;
    if (overlong_) {
      if (headerSeen_) ++table_.skipped_;
      else Line({});
    } else {
      Line(partial_);
    }
    partial_.clear();
    overlong_ = false;
    bytes.remove_prefix(newline + 1);
  }
}

TJobTable TJobTableReader::Finish() {
  if (overlong_ || !partial_.empty()) Add("\n");
  if (!headerSeen_) table_.ignored_ = "it has no header";
  if (!table_.ignored_.empty()) {
    TJobTable ignored;
    ignored.ignored_ = table_.ignored_;
    return ignored;
  }
  // The first job with each hash is the one the later ones duplicate.
  std::stable_sort(hashes_.begin(), hashes_.end(),
                   [](const auto& left, const auto& right) { return left.first < right.first; });
  for (std::size_t i = 1; i < hashes_.size(); ++i)
    if (hashes_[i].first == hashes_[i - 1].first)
      table_.jobs_[hashes_[i].second - 1].DuplicateOf =
          table_.jobs_[hashes_[i - 1].second - 1].DuplicateOf ? table_.jobs_[hashes_[i - 1].second - 1].DuplicateOf
                                                              : hashes_[i - 1].second;
  return std::move(table_);
}

TJobTable ReadJobTable(std::string_view text, std::uint64_t printoutSize) {
  TJobTableReader reader(printoutSize);
  reader.Add(text);
  return reader.Finish();
}

}  // namespace orvel
