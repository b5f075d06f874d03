#pragma once
// How one line of a file's bytes shows on screen, in a chosen code page: the
// characters, the column of every byte, and the ranges to mark. Tabs expand
// to stops every 8 columns; control bytes show as their visible symbols
// (U+2400 to U+241F, U+2421 for DEL); optionally each printer escape
// sequence shows as one token. Used on one thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

enum class TMarkKind { EscToken, Job, Match, CurrentMatch };

// Columns From up to To, not including it.
struct TMark {
  std::size_t From = 0;
  std::size_t To = 0;
  TMarkKind Kind = TMarkKind::Match;
  friend bool operator==(const TMark&, const TMark&) = default;
};

struct TDisplayLine {
  // One UTF-16 unit a column.
  std::u16string Text;
  // Column[i] is where byte i of the line shows; the last entry, one past
  // the bytes laid out, is the width. Bytes beyond show past the width.
  std::vector<std::size_t> Column;
  std::vector<TMark> Marks;

  std::size_t ColumnOf(std::size_t byte) const { return Column[std::min(byte, Column.size() - 1)]; }
  std::size_t BytesLaidOut() const { return Column.size() - 1; }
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

// The number of bytes of the escape sequence at the start of bytes (which
// begins with ESC): ESC/P and ESC/P2 commands with their parameters and
// image data, PCL's parameterized commands (ESC & l 0 O, ESC ( s 10 H) with
// their data; otherwise ESC and the one byte after it. Never beyond bytes;
// 1 for an ESC at the very end.
std::size_t EscSequenceLength(std::string_view bytes);

// The token shown for one escape sequence: "‹ESC x 1›" (printable command
// bytes as they are, other parameters as decimal numbers, data bytes as
// "+n").
std::u16string EscToken(std::string_view sequence);

// A code page by its Windows number: 1250, 852, 437, 28592 or 65001 (UTF-8).
class TLineLayout {
 public:
  explicit TLineLayout(int codePage);
  int CodePage() const { return codePage_; }
  bool IsUtf8() const;
  // The characters of the single-byte code page (not used for UTF-8).
  const TDisplayDecoder& Decoder() const { return decoder_; }

  // Stops once columnLimit columns are filled, so that a line of many
  // megabytes costs only what is on screen, or at the byte byteLimit.
  TDisplayLine Layout(std::string_view line, bool escTokens, std::size_t columnLimit = SIZE_MAX,
                      std::size_t byteLimit = SIZE_MAX) const;

 private:
  int codePage_;
  TDisplayDecoder decoder_;
};

}  // namespace orvel
