#pragma once
// Where the lines of a large file begin, kept compactly: a mark at the start
// of every 64th line and, inside long lines, one every 64 KiB, so that any
// line is found by scanning a bounded stretch of bytes from its mark. CR LF,
// a lone CR and a lone LF each end a line; so does a form feed, together
// with a line end right after it. A break at the very end opens no further
// line. Bytes are added at the end only, as a writer appends them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel {

// The bytes the index is built over, read in blocks: the last block is
// shorter, and a block past the end is empty.
class IByteSource {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  virtual std::string_view Block(std::uint64_t index) const = 0;

 protected:
  ~IByteSource() = default;
};

// Bytes held in memory.
class TMemoryBytes final : public IByteSource {
 public:
  explicit TMemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  std::string_view Block(std::uint64_t index) const override;

 private:
  std::string_view bytes_;
};

enum class TBreakState : std::uint8_t { AtLineStart, InLine, AfterCr, AfterFf, AfterFfCr };

// How far a scan has come: the bytes seen, the lines begun, and where in a
// line break it stopped.
struct TScanState {
  std::uint64_t Offset = 0;
  std::uint64_t Lines = 0;
  std::uint64_t LineStart = 0;  // of the last line begun
  std::uint64_t Longest = 0;    // bytes of the longest line ended
  TBreakState State = TBreakState::AtLineStart;
  // Where the last mark lies, and whether the line begun last has one at
  // its start: the marks of a long line are spaced from them.
  std::uint64_t LastMark = 0;
  bool LineMarked = false;
};

struct TLineMark {
  std::uint64_t Line;
  // The line's first byte, or a byte inside it that is no line break.
  std::uint64_t Offset;
};

// A line's bytes without their break, and whether a form feed ended it.
struct TLineSpan {
  std::uint64_t Start = 0;
  std::uint64_t Length = 0;
  bool PageBreak = false;
};

class TLineIndex {
 public:
  static constexpr std::uint64_t kLinesPerMark = 64;
  static constexpr std::uint64_t kBytesPerMark = 64 * 1024;

  // Indexes bytes that follow the ones indexed so far.
  void Add(std::string_view bytes);
  // Takes what a scan over the following bytes found (see TLineIndexBuilder).
  void Extend(const std::vector<TLineMark>& marks, const TScanState& state);
  void Clear() { *this = TLineIndex(); }

  std::uint64_t End() const { return state_.Offset; }
  std::uint64_t LineCount() const { return state_.Lines; }
  // In bytes, the last line included even before its break.
  std::uint64_t LongestLine() const;
  const TScanState& State() const { return state_; }
  std::size_t MarkCount() const { return marks_.size(); }

  // The lookups read the bytes they need from source, which must hold at
  // least the indexed bytes. index < LineCount(); offsets at or past the
  // end give the last line.
  std::uint64_t LineStart(const IByteSource& source, std::uint64_t index) const;
  TLineSpan Line(const IByteSource& source, std::uint64_t index) const;
  // The line that holds the byte at offset; a break belongs to the line it
  // ends. Needs a line.
  std::uint64_t LineOf(const IByteSource& source, std::uint64_t offset) const;

 private:
  std::vector<TLineMark> marks_;
  TScanState state_;
};

// Scans bytes that follow state and collects the marks for them, for a
// worker thread to hand to TLineIndex::Extend.
class TLineIndexBuilder {
 public:
  explicit TLineIndexBuilder(const TScanState& from) : state_(from) {}
  void Add(std::string_view bytes);
  // Adds count zero bytes, as a hole in a sparse file reads, without
  // looking at each.
  void AddZeros(std::uint64_t count);
  const TScanState& State() const { return state_; }
  // The marks collected since the last call.
  std::vector<TLineMark> TakeMarks() { return std::exchange(marks_, {}); }

 private:
  void Mark(std::uint64_t line, std::uint64_t offset);
  void MarkContent(std::uint64_t from, std::uint64_t to);

  std::vector<TLineMark> marks_;
  TScanState state_;
};

}  // namespace orvel
