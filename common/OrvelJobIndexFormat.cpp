/*
 * Turns job lines into tab-separated text and back, and packs the places of added line ends into
 * record text and back. ParseJobLineView checks a line, and ParseJobLine copies its result. The
 * record writer is fed the chunks in order, groups equal distances into runs and is emptied by
 * TakeFullLine on the way and TakeLastLine at the end; Reset clears it for another job. In the
 * reader, Next asks Number, Number asks Digit and Digit asks Byte, and the first thing out of form
 * sets damaged_ for good.
 */
#include "common/OrvelJobIndexFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/LocalTime.h"

namespace orvel {
namespace {

// Version 1's columns, and the line-ends column that version 2 adds.
constexpr std::size_t kFirstColumns = 8;
constexpr std::size_t kColumns = 9;

// The tab-separated fields of line: how many there are, 0 when there are
// more than the columns.
std::size_t SplitFields(std::string_view line, std::string_view (&fields)[kColumns]) {
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    // Tested before the field is stored, so a tenth field cannot go past the array.
    if (count == kColumns) return 0;
    const std::size_t tab = line.find('\t', start);
    fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (tab == std::string_view::npos) return count;
    start = tab + 1;
  }
}

std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: from_chars takes no sign or blank here, stops at the first
  // other character and reports a value past 64 bits.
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
  // Upper-case digits are refused, as the hash is later compared as text with one written in lower
  // case.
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
  const std::string_view version = line.substr(0, line.find('\t'));
  if (version != "1" && version != kJobIndexVersion) {
    return "its format version is not 1 or " + std::string(kJobIndexVersion);
  }
  return std::nullopt;
}

std::string FormatJobTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch()).count();
  auto seconds = static_cast<std::time_t>(sinceEpoch / 1000);
  auto millis = static_cast<int>(sinceEpoch % 1000);
  // The division rounds towards zero, so a time before 1970 can leave a negative rest: -1 ms gives
  // 0 s and -1, made into -1 s and 999.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const std::tm local = platform::LocalTime(seconds);
  const long offset = platform::UtcOffsetMinutes(seconds);
  // The sign is written on its own: -30 minutes is -00:30, and -30 / 60 would lose it.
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
  line.append(job.Peer).append("\t").append(job.Ending).append("\t").append(job.Hash).append("\t");
  // 0 and "-" differ: 0 is a record that was kept and names no added line end, "-" is no record at
  // all.
  line.append(job.LineEnds ? std::to_string(*job.LineEnds) : std::string("-"));
  return line;
}

std::optional<TJobLineView> ParseJobLineView(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::string_view f[kColumns];
  const std::size_t columns = SplitFields(line, f);
  if (columns != kFirstColumns && columns != kColumns) return std::nullopt;
  const auto start = Number(f[0]), end = Number(f[1]), received = Number(f[2]);
  if (!start || !end || !received || !IsTime(f[3]) || !IsTime(f[4]) || f[5].empty() || f[6].empty() ||
      !IsHash(f[7]))
    return std::nullopt;
  std::optional<std::uint64_t> lineEnds;
  // Eight columns and "-" both leave lineEnds none; any other text that is not a number refuses
  // the line.
  if (columns == kColumns && f[8] != "-") {
    lineEnds = Number(f[8]);
    if (!lineEnds) return std::nullopt;
  }
  return TJobLineView{*start, *end, *received, f[3], f[4], f[5], f[6], f[7], lineEnds};
}

std::optional<TJobLine> ParseJobLine(std::string_view line) {
  const auto view = ParseJobLineView(line);
  if (!view) return std::nullopt;
  return TJobLine{view->Start,          view->End,           view->Received,
                  std::string(view->Started), std::string(view->Ended), std::string(view->Peer),
                  std::string(view->Ending),  std::string(view->Hash),  view->LineEnds};
}

// --- The record of added line ends ---

namespace {

// A character's index is its value, so the order is part of the format. A to f are 0 to 31 and end
// a number; g to _ are 32 to 63 and say that more follows.
constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr unsigned kDigitBits = 5;
constexpr int kMore = 1 << kDigitBits;

constexpr std::array<std::int8_t, 256> DigitValues() {
  std::array<std::int8_t, 256> values{};
  for (auto& value : values) value = -1;
  for (std::size_t i = 0; i < kDigits.size(); ++i) values[static_cast<unsigned char>(kDigits[i])] = static_cast<std::int8_t>(i);
  return values;
}
constexpr std::array<std::int8_t, 256> kDigitValues = DigitValues();

}  // namespace

void TLineEndRecordWriter::Reset() {
  sinceLast_ = 0;
  runCount_ = 0;
  runDistance_ = 0;
  text_.clear();
}

// The bytes of a chunk without an added line end are carried into the next distance. Chunks of 100
// and 100 with one, 40 without and 60 with one give the distances 100, 100 and 100, a single run
// of 3.
void TLineEndRecordWriter::Chunk(std::uint64_t size, bool lineEndAdded) {
  sinceLast_ += size;
  if (!lineEndAdded) return;
  if (runCount_ > 0 && sinceLast_ != runDistance_) CloseRun();
  runDistance_ = sinceLast_;
  ++runCount_;
  sinceLast_ = 0;
}

// For 201, which is 9 + 6 * 32, the loop writes 32 + 9 = 41, the character p, and the last line
// writes 6, G. Zero is the single character A.
void TLineEndRecordWriter::Put(std::uint64_t value) {
  for (; value >= kMore; value >>= kDigitBits) text_.push_back(kDigits[kMore | (value & (kMore - 1))]);
  text_.push_back(kDigits[value]);
}

void TLineEndRecordWriter::CloseRun() {
  if (runCount_ == 0) return;
  // The run of three 100s is 201 and then 1, in characters pGB. A distance that stands once is one
  // number with the low bit clear.
  Put(runDistance_ << 1 | (runCount_ > 1 ? 1 : 0));
  if (runCount_ > 1) Put(runCount_ - 2);
  runCount_ = 0;
}

std::string TLineEndRecordWriter::TakeFullLine() {
  // A run still open is not in text_ yet. The line may end within a number, which the reader joins
  // again; the mark is not counted in the length, and no line end is included.
  if (text_.size() < kRecordLineLength) return {};
  std::string line(1, kRecordLineMark);
  line.append(text_, 0, kRecordLineLength);
  text_.erase(0, kRecordLineLength);
  return line;
}

std::string TLineEndRecordWriter::TakeLastLine() {
  // The open run has to be closed first, or its places would be missing from the record.
  CloseRun();
  if (text_.empty()) return {};
  std::string line = kRecordLineMark + text_;
  text_.clear();
  return line;
}

// A byte of the record, -1 at its end.
int TLineEndRecordReader::Byte() {
  if (at_ == size_) {
    size_ = read_(buffer_, sizeof buffer_);
    at_ = 0;
    if (size_ == 0) return -1;
  }
  // Unsigned, so that a byte of 255 is not taken for the -1 of the end.
  return static_cast<unsigned char>(buffer_[at_++]);
}

// The next digit across the record's lines, -1 at the record's end; a line
// out of form damages the record.
int TLineEndRecordReader::Digit() {
  while (!damaged_) {
    const int byte = Byte();
    if (byte < 0) {
      damaged_ = !lineStart_;  // a record ends with its last line's end
      return -1;
    }
    if (lineStart_) {
      damaged_ = byte != kRecordLineMark;
      lineStart_ = false;
      continue;
    }
    if (byte == '\r') {
      damaged_ = Byte() != '\n';
      lineStart_ = true;
      continue;
    }
    const int value = kDigitValues[static_cast<unsigned char>(byte)];
    if (value < 0) damaged_ = true;
    return value;
  }
  return -1;
}

// None at the record's end; a number cut short or past 64 bits damages it.
std::optional<std::uint64_t> TLineEndRecordReader::Number() {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += kDigitBits) {
    const int digit = Digit();
    if (digit < 0) {
      damaged_ = damaged_ || shift > 0;
      return std::nullopt;
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(digit & (kMore - 1));
    // At shift 60 the thirteenth digit has room for 4 of its 5 bits, and a fourteenth has none.
    // Testing for 64 first and leaving out 0 also keeps the shift counts below the width of the
    // type.
    if (shift >= 64 || (shift > 0 && bits >> (64 - shift) != 0)) {
      damaged_ = true;
      return std::nullopt;
    }
    value |= bits << shift;
    if ((digit & kMore) == 0) return value;
  }
}

std::optional<std::uint64_t> TLineEndRecordReader::Next() {
  if (damaged_) return std::nullopt;
  // A run is read once and then handed out place by place: the numbers 201 and 1 give distance 100
  // and 3 repeats, so the places 100, 200 and 300 when they come first.
  if (repeats_ == 0) {
    const auto number = Number();
    if (!number) return std::nullopt;
    distance_ = *number >> 1;
    repeats_ = 1;
    if (*number & 1) {
      const auto more = Number();
      // A repeat count that cannot be counted is as good as damaged: no
      // job of bytes runs so long.
      if (!more || *more > UINT64_MAX - 2) damaged_ = true;
      if (damaged_) return std::nullopt;
      repeats_ = *more + 2;
    }
  }
  // Every chunk holds a byte at least; a place past 64 bits is no job's.
  if (distance_ == 0 || place_ > UINT64_MAX - distance_) {
    damaged_ = true;
    return std::nullopt;
  }
  --repeats_;
  place_ += distance_;
  return place_;
}

}  // namespace orvel
