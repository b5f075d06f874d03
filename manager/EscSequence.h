#pragma once
// The printer escape sequences a line may hold, as the viewer tells them
// apart: how many bytes each takes (ESC/P and ESC/P2 commands with their
// parameters and image data, PCL's parameterized commands such as
// ESC & l 0 O or ESC ( s 10 H with their data) and the token it shows as
// ("‹ESC x 1›"). A sequence may be megabytes long: its data bytes are
// counted, never read, and a token's width is found without building it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvel {

// Columns count UTF-16 units as shown: 64 bits, as tabs and tokens widen a
// line well beyond its bytes.
using TColumn = std::uint64_t;
inline constexpr TColumn kAllColumns = UINT64_MAX;

// Receives text in pieces.
class ITextOut {
 public:
  virtual ~ITextOut() = default;
  virtual void Write(std::u16string_view text) = 0;
};

// The longest command of an escape sequence that is parsed: the rest of a
// longer one (a tab-stop list without its end) shows as other units, so
// that a window never needs more of a line than this around it.
inline constexpr std::size_t kLongestEscCommand = std::size_t{32} << 20;

// The bytes of an escape sequence: the command with its parameters, then
// any data bytes that belong to it.
struct TEscParts {
  bool Pcl = false;
  std::size_t Command = 0;
  std::size_t Data = 0;
};

// The parts of the sequence at the start of bytes (which begins with ESC),
// from its command bytes. A count of data bytes is decimal digits only: one
// with a sign, a point or too many digits counts nothing.
TEscParts EscParts(std::string_view bytes);

// The number of bytes of the escape sequence at the start of bytes: its
// parts, otherwise ESC and the one byte after it. At least 1 and never
// beyond bytes (0 only for no bytes).
std::size_t EscSequenceLength(std::string_view bytes);

// The token shown for one escape sequence: "‹ESC x 1›" (printable command
// bytes as they are, other parameters as decimal numbers, data bytes as
// "+n").
std::u16string EscToken(std::string_view sequence);
// Its width in columns, without building it.
TColumn EscTokenWidth(std::string_view sequence);
// The width of the token of ESC and second when those two bytes are the
// whole sequence whatever follows them (ESC 0, ESC @); 0 otherwise.
TColumn ShortEscTokenWidth(unsigned char second);

// How one token shows: "‹ESC", then each command byte after ESC as a piece,
// then " +n" for n data bytes, then "›". The first bytes (up to Body) show
// by the general rule: printable letters as they are, a blank before each
// piece that does not follow a letter, other bytes as decimal numbers. From
// Body on every piece is alike: in PCL the byte itself, in ESC/P a blank and
// the byte's decimal number. Long commands (tab stops, PCL values) are made
// of such pieces, so their width adds up without building them.
struct TEscToken {
  explicit TEscToken(std::string_view sequence);
  // The sequence cut to the length its parts give, where bytes holds at
  // least its command and available bytes are left in the line.
  TEscToken(std::string_view bytes, std::size_t available, const TEscParts& parts);

  std::size_t Data() const { return Length - Command; }
  // With exact false, the ESC/P parameters count their least width: a pass
  // over them is saved while a window is cut inside the token anyway.
  TColumn Width(bool exact = true) const;
  // The columns [skip, skip + room) of the token.
  void Write(TColumn skip, TColumn room, ITextOut& out) const;

  bool Printable(std::size_t i) const;
  // The width of the ESC/P body bytes from..to.
  TColumn BodyWidth(std::size_t from, std::size_t to) const;

  std::string_view Sequence;
  std::size_t Command = 0;
  std::size_t Letters = 0;
  std::size_t Body = 0;
  bool Pcl = false;
  // The whole sequence's length: its data bytes are counted, never read.
  std::size_t Length = 0;
};

}  // namespace orvel
