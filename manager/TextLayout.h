#pragma once
// How one line of a file's bytes shows on screen, in a chosen code page: the
// characters, the column of every byte, and the ranges to mark. Tabs expand
// to stops every 8 columns; control bytes show as their visible symbols
// (U+2400 to U+241F, U+2421 for DEL); optionally each printer escape
// sequence shows as one token (EscSequence.h). A line may be gigabytes
// long, so only a window of its columns is ever laid out, from bytes read
// for it, and finding where a column or a byte lies is a forward scan that
// builds nothing. Used on one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manager/EscSequence.h"

namespace orvel {

enum class TMarkKind { EscToken, Job, Match, CurrentMatch };

// Columns From up to To, not including it.
struct TMark {
  TColumn From = 0;
  TColumn To = 0;
  TMarkKind Kind = TMarkKind::Match;
  friend bool operator==(const TMark&, const TMark&) = default;
};

// Where one unit of a line (a character, a tab, an escape token) begins.
struct TUnitStart {
  std::size_t Byte = 0;
  TColumn Column = 0;
  friend bool operator==(const TUnitStart&, const TUnitStart&) = default;
};

// A window of a line's columns as shown.
struct TDisplayLine {
  // The column of Text's first unit.
  TColumn FirstColumn = 0;
  // One UTF-16 unit a column.
  std::u16string Text;
  // Each unit laid out, in order, then one entry past the last at
  // EndColumn(); in bytes and columns from the line's start. A unit cut by
  // the window's start begins before FirstColumn.
  std::vector<TUnitStart> Units{TUnitStart{}};
  // Within the window, in the order they are to be drawn.
  std::vector<TMark> Marks;
  // The window lies further in a long line than it has been measured:
  // nothing is laid out yet, and FirstColumn is the column asked for.
  bool Unmeasured = false;

  TColumn EndColumn() const { return FirstColumn + Text.size(); }
  std::size_t FirstByte() const { return Units.front().Byte; }
  std::size_t EndByte() const { return Units.back().Byte; }
  // The column of the unit that holds the byte; bytes before the window
  // show at its first unit, bytes after it at its end.
  TColumn ColumnOf(std::size_t byte) const;
};

// The characters shown for bytes of a single-byte code page: each byte is
// one character; the control bytes, NUL included, are shown by their visible
// symbols.
class TDisplayDecoder {
 public:
  explicit TDisplayDecoder(const std::array<char16_t, 256>& codePage);
  char16_t CharOf(unsigned char byte) const { return table_[byte]; }

 private:
  std::array<char16_t, 256> table_;
};

// How a tab that lies wholly in a window is written out: as the blanks it
// shows as, or as the tab itself (copying keeps a line of tabs as small as
// it is).
enum class TTabText { Blanks, Tab };

// The bytes of one line, read a piece at a time where a scan needs them:
// the line may be longer than the memory.
class ILineBytes {
 public:
  virtual ~ILineBytes() = default;
  virtual std::size_t Size() const = 0;
  // Up to length bytes from offset, fewer only at the line's end; valid
  // until the next call.
  virtual std::string_view Read(std::size_t offset, std::size_t length) const = 0;
  // How many bytes from offset on are known to be zeros without reading
  // them (a hole of a sparse file): a scan passes them by their count.
  virtual std::size_t ZerosFrom(std::size_t /*offset*/) const { return 0; }
};

class TLineBytesInMemory final : public ILineBytes {
 public:
  explicit TLineBytesInMemory(std::string_view line) : line_(line) {}
  std::size_t Size() const override { return line_.size(); }
  std::string_view Read(std::size_t offset, std::size_t length) const override {
    return offset < line_.size() ? line_.substr(offset, length) : std::string_view();
  }

 private:
  std::string_view line_;
};

// Unit starts of one line with their columns, found by the scans of it,
// about a spacing of bytes apart (more after a long unit): later scans
// start at the nearest one instead of the line's first byte, and so read
// only the bytes of their window. They hold for one code page and escape
// token setting, while the line stays as it is.
class TLineCheckpoints {
 public:
  static constexpr std::size_t kSpacing = 64 * 1024;

  explicit TLineCheckpoints(std::size_t spacing = kSpacing) : spacing_(spacing < 1 ? 1 : spacing) {}
  std::size_t Spacing() const { return spacing_; }
  std::size_t Count() const { return starts_.size(); }
  // The last unit start known at or before the byte (the column); the
  // line's start when none is.
  TUnitStart AtByte(std::size_t byte) const;
  TUnitStart AtColumn(TColumn column) const;
  // Keeps a unit start unless one is kept within half a spacing of it.
  void Add(const TUnitStart& at);
  // The line that was size bytes long goes on: the checkpoints stay whose
  // units were all taken without looking at its last bytes.
  void Grown(std::size_t size);
  // The furthest unit start a scan passed to, and whether that is the
  // line's end (then its column is the line's width).
  TUnitStart Reached() const { return reached_; }
  bool ReachedEnd() const { return reachedEnd_; }
  void Reach(const TUnitStart& at, bool lineEnd);
  // Takes the unit starts past its own reach, and the reach, of a scan of
  // the same line that went on from these checkpoints.
  void Merge(const TLineCheckpoints& other);

 private:
  std::size_t spacing_;
  std::vector<TUnitStart> starts_;  // in order
  TUnitStart reached_;
  bool reachedEnd_ = false;
};

// A code page by its Windows number: 1250, 852, 437, 28592 or 65001 (UTF-8).
class TLineLayout {
 public:
  explicit TLineLayout(int codePage);
  int CodePage() const { return codePage_; }
  bool IsUtf8() const;
  // The characters of the single-byte code page (not used for UTF-8).
  const TDisplayDecoder& Decoder() const { return decoder_; }

  // Lays out columnCount columns from firstColumn: the units before it are
  // passed over and the units after it are not looked at, so that the
  // window costs what it shows (and what a scan to its start costs, from
  // the nearest checkpoint when there are checkpoints). A unit the window's
  // edges cut shows in part. Past the line's end the window is empty and
  // begins at the line's width. The scans keep what they pass as
  // checkpoints.
  TDisplayLine Layout(const ILineBytes& line, bool escTokens, TColumn firstColumn, TColumn columnCount,
                      TLineCheckpoints* checkpoints = nullptr) const;
  TDisplayLine Layout(std::string_view line, bool escTokens, TColumn firstColumn = 0,
                      TColumn columnCount = kAllColumns) const;
  // Only the text of the same window.
  void WriteText(ITextOut& out, const ILineBytes& line, bool escTokens, TColumn firstColumn, TColumn columnCount,
                 TTabText tabs, TLineCheckpoints* checkpoints = nullptr) const;
  void WriteText(ITextOut& out, std::string_view line, bool escTokens, TColumn firstColumn, TColumn columnCount,
                 TTabText tabs = TTabText::Blanks) const;

  // The column of the unit that holds the byte at offset (the width for an
  // offset at or past the end).
  TColumn ColumnOf(const ILineBytes& line, bool escTokens, std::size_t offset,
                   TLineCheckpoints* checkpoints = nullptr) const;
  TColumn ColumnOf(std::string_view line, bool escTokens, std::size_t offset) const;
  TColumn Width(std::string_view line, bool escTokens) const { return ColumnOf(line, escTokens, line.size()); }
  // The first byte of the unit that shows at the column (the line's size
  // past its end).
  std::size_t OffsetAt(const ILineBytes& line, bool escTokens, TColumn column,
                       TLineCheckpoints* checkpoints = nullptr) const;
  std::size_t OffsetAt(std::string_view line, bool escTokens, TColumn column) const;

 private:
  template <class TSink>
  void LayOut(const ILineBytes& line, bool escTokens, TColumn firstColumn, TColumn columnCount,
              TLineCheckpoints* checkpoints, TSink& sink) const;

  int codePage_;
  TDisplayDecoder decoder_;
};

}  // namespace orvel
