#pragma once
// Where the lines of a large file begin, kept compactly: a mark at the start
// of every 64th line and, inside long lines, one every 64 KiB, so that any
// line is found by scanning a bounded stretch of bytes from its mark. A run
// of CRs followed by an LF ends a line once, as a printer feeds it (the
// service records a host's CR LF as CR CR LF); a CR not followed by one, a
// lone LF and a form feed each end a line, the form feed together with a
// line end right after it. A break at the very end opens no further line.
// Bytes are added at the end only, as a writer appends them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvel {

// The bytes the index is built over, and that the viewer shows: held in
// memory or read from a file where they are needed. Each reader keeps what
// it read for itself and is used on one thread; NewReader gives another
// thread one of its own over the same bytes.
class IByteSource {
 public:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  virtual ~IByteSource() = default;
  // Up to length bytes from offset, fewer only at the end; a view valid
  // until the next call.
  virtual std::string_view Read(std::uint64_t offset, std::size_t length) const = 0;
  // The bytes from index * kBlockSize: the last block is shorter, and a
  // block past the end is empty.
  std::string_view Block(std::uint64_t index) const { return Read(index * kBlockSize, kBlockSize); }
  // How many bytes from offset on are known to be zeros without reading
  // them (a hole of a sparse file): a scan passes them by their count.
  virtual std::uint64_t ZerosFrom(std::uint64_t /*offset*/) const { return 0; }
  // Bytes were added from offset on: what was read of them is read anew.
  virtual void ForgetFrom(std::uint64_t /*offset*/) {}
  virtual std::unique_ptr<IByteSource> NewReader() const = 0;
};

// Bytes held in memory: a view of bytes the caller keeps, or bytes shared
// with the readers made from it.
class TMemoryBytes final : public IByteSource {
 public:
  explicit TMemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  explicit TMemoryBytes(std::shared_ptr<const std::string> bytes) : owner_(std::move(bytes)), bytes_(*owner_) {}
  std::string_view Read(std::uint64_t offset, std::size_t length) const override;
  std::unique_ptr<IByteSource> NewReader() const override;

 private:
  std::shared_ptr<const std::string> owner_;
  std::string_view bytes_;
};

// AfterCr: in a run of CRs that began at RunStart, not yet known to end in
// an LF. The last two are where a scan resumed at a mark inside a run
// already told apart: CRs that each end a line, or CRs that an LF ends.
enum class TBreakState : std::uint8_t { AtLineStart, InLine, AfterCr, AfterFf, InLoneCrs, InCrsBeforeLf };

// How far a scan has come: the bytes seen, the lines begun, and where in a
// line break it stopped.
struct TScanState {
  std::uint64_t Offset = 0;
  std::uint64_t Lines = 0;
  std::uint64_t LineStart = 0;  // of the last line begun
  std::uint64_t Longest = 0;    // bytes of the longest line ended
  // The same in characters of UTF-8, and the continuation bytes of the last
  // line begun.
  std::uint64_t LongestChars = 0;
  std::uint64_t LineContinuations = 0;
  // The last three bytes seen, the last in the low byte: whether a byte
  // of 0x80-0xBF goes on a character depends on them.
  std::uint32_t BytesBefore = 0;
  TBreakState State = TBreakState::AtLineStart;
  std::uint64_t RunStart = 0;
  // Where the last mark lies, and whether the line begun last has one at
  // its start: the marks of a long line are spaced from them.
  std::uint64_t LastMark = 0;
  bool LineMarked = false;
};

// What a mark points at: the line's first byte or one of its own bytes;
// the start of an empty line that a CR of a run ends, the rest of the run's
// CRs ending a line each; or a CR inside a run that an LF ends, the break
// of the line.
enum class TLineMarkKind : std::uint8_t { InLine, InLoneCrs, InCrsBeforeLf };

struct TLineMark {
  std::uint64_t Line;
  std::uint64_t Offset;
  TLineMarkKind Kind = TLineMarkKind::InLine;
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
  // The CRs of a run at the end, not yet known to be followed by an LF,
  // count as lines of their own until one comes.
  std::uint64_t LineCount() const { return state_.Lines + PendingLines(); }
  // In bytes, the last line included even before its break.
  std::uint64_t LongestLine() const;
  // The same in characters of UTF-8 (bytes that begin one).
  std::uint64_t LongestLineChars() const;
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
  std::uint64_t PendingLines() const;
  std::vector<TLineMark>::const_iterator LastContentMark(std::uint64_t index) const;

  std::vector<TLineMark> marks_;
  TScanState state_;
};

// Goes through lines one after another from a line's start, split as the
// index splits them, reading the source block by block: a copy walks a
// selection's lines without a lookup per line. A run of CRs at the end
// counts as lines of its own, as in the index. It keeps the block it reads
// in: nothing else may read through the same source meanwhile.
class TLineWalker {
 public:
  // From the start of a line, over the bytes up to end.
  TLineWalker(const IByteSource& source, std::uint64_t start, std::uint64_t end)
      : source_(source), at_(start), end_(end) {}
  // The line that starts here; the walker moves past its break.
  TLineSpan Next();
  // Passes at most most empty lines from here at once where they are a run
  // of lone CRs, LFs or form feeds; how many it passed (0 where the next
  // line is not such).
  std::uint64_t EmptyLines(std::uint64_t most);
  std::uint64_t Offset() const { return at_; }

 private:
  std::string_view BytesAt(std::uint64_t offset);
  char ByteAt(std::uint64_t offset) { return BytesAt(offset).front(); }
  std::uint64_t FindBreak(std::uint64_t from);
  std::uint64_t AfterCrs(std::uint64_t run);

  const IByteSource& source_;
  std::uint64_t at_;
  const std::uint64_t end_;
  // Up to here the CRs end a line each: no LF follows their run.
  std::uint64_t loneCrsEnd_ = 0;
  std::uint64_t blockIndex_ = UINT64_MAX;
  std::string_view block_;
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
  void Mark(std::uint64_t line, std::uint64_t offset, TLineMarkKind kind = TLineMarkKind::InLine);
  void MarkContent(std::uint64_t from, std::uint64_t to, TLineMarkKind kind = TLineMarkKind::InLine);

  std::vector<TLineMark> marks_;
  TScanState state_;
};

}  // namespace orvel
