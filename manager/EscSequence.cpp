#include "manager/EscSequence.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace orvel {
namespace {

constexpr char kEsc = '\x1B';

unsigned char At(std::string_view bytes, std::size_t index) {
  return index < bytes.size() ? static_cast<unsigned char>(bytes[index]) : 0;
}

std::size_t SaturatingAdd(std::size_t a, std::size_t b) { return b > SIZE_MAX - a ? SIZE_MAX : a + b; }

bool IsDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// A count of data bytes: decimal digits and nothing else, within range.
std::size_t DataCount(std::string_view field) {
  std::size_t count = 0;
  const char* const end = field.data() + field.size();
  const auto [stop, error] = std::from_chars(field.data(), end, count);
  return error == std::errc() && stop == end ? count : 0;
}

bool IsPclValue(unsigned char byte) { return IsDigit(byte) || byte == '+' || byte == '-' || byte == '.'; }

// PCL: ESC, a parameterized character, an optional group character, then
// value fields each closed by a parameter character, lower case going on
// and upper case ending the command. A value before "W" counts data bytes.
// Every byte the command takes is printable.
TEscParts PclParts(std::string_view bytes) {
  std::size_t i = 2;
  if (At(bytes, i) >= 0x60 && At(bytes, i) <= 0x7E) ++i;
  while (i < bytes.size()) {
    const std::size_t valueStart = i;
    while (i < bytes.size() && IsPclValue(At(bytes, i))) ++i;
    const unsigned char parameter = At(bytes, i);
    if (i >= bytes.size() || parameter < 0x40 || parameter > 0x7E) break;
    ++i;
    if (parameter <= 0x5E)
      return {true, i, parameter == 'W' ? DataCount(bytes.substr(valueStart, i - 1 - valueStart)) : 0};
  }
  return {true, i, 0};
}

bool LooksLikePcl(std::string_view bytes) {
  const unsigned char next = At(bytes, 2);
  const bool group = next >= 0x60 && next <= 0x7E;
  const bool value = IsDigit(next) || next == '-' || next == '+';
  switch (At(bytes, 1)) {
    case '&': return group || value;
    case '(': case ')': case '*': return group || IsDigit(next);
    case '%': return value;
    default: return false;
  }
}

std::size_t ImageBytesPerColumn(unsigned char mode) {
  if (mode >= 32 && mode <= 40) return 3;
  if (mode >= 71 && mode <= 73) return 6;
  return 1;
}

std::size_t Word(std::string_view bytes, std::size_t at) {
  return At(bytes, at) | static_cast<std::size_t>(At(bytes, at + 1)) << 8;
}

TEscParts EscPParts(std::string_view bytes) {
  const unsigned char command = At(bytes, 1);
  switch (command) {
    case '*': return {false, 5, Word(bytes, 3) * ImageBytesPerColumn(At(bytes, 2))};
    case 'K': case 'L': case 'Y': case 'Z': return {false, 4, Word(bytes, 2)};
    case '(': return {false, 5, Word(bytes, 3)};
    case '$': case '\\': case '?': return {false, 4, 0};
    case 'C': return {false, At(bytes, 2) == 0 ? 4u : 3u, 0};
    case 'B': case 'D': {  // tab stops, up to a NUL
      const std::size_t nul = bytes.find('\0', 2);
      return {false, nul == std::string_view::npos ? bytes.size() : nul + 1, 0};
    }
    default: {
      const bool oneParameter = std::string_view("!-/3+AIJNQRSUWajklpqrtwx").find(static_cast<char>(command)) !=
                                std::string_view::npos;
      return {false, oneParameter ? 3u : 2u, 0};
    }
  }
}


TColumn DigitsOf(std::size_t number) {
  TColumn digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

// The high bit of each byte lane that holds at least limit (below 128).
std::uint64_t AtLeast(std::uint64_t word, unsigned limit) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  return (((word | kHigh) - 0x0101010101010101u * limit) | word) & kHigh;
}

TColumn PieceWidth(const TEscToken& token, std::size_t i) {
  const bool printable = token.Printable(i);
  const bool blank = !printable || !token.Printable(i - 1) || i == 1;
  return (blank ? 1 : 0) + (printable ? 1 : DigitsOf(At(token.Sequence, i)));
}

// Passes the columns [skip, skip + room) of what is added on to out.
class TClip {
 public:
  TClip(ITextOut& out, TColumn skip, TColumn room) : out_(out), skip_(skip), room_(room) {}
  bool Full() const { return room_ == 0; }
  TColumn& Skip() { return skip_; }
  void Add(std::u16string_view text) {
    const std::size_t skipped = static_cast<std::size_t>(std::min<TColumn>(skip_, text.size()));
    skip_ -= skipped;
    text.remove_prefix(skipped);
    const std::size_t taken = static_cast<std::size_t>(std::min<TColumn>(room_, text.size()));
    room_ -= taken;
    if (taken > 0) out_.Write(text.substr(0, taken));
  }
  void AddChar(unsigned char byte) {
    const char16_t c = byte;
    Add(std::u16string_view(&c, 1));
  }
  void AddNumber(std::size_t number) {
    char16_t digits[24];
    std::size_t first = std::size(digits);
    do {
      digits[--first] = static_cast<char16_t>(u'0' + number % 10);
      number /= 10;
    } while (number > 0);
    Add(std::u16string_view(digits + first, std::size(digits) - first));
  }

 private:
  ITextOut& out_;
  TColumn skip_;
  TColumn room_;
};


}  // namespace

TEscParts EscParts(std::string_view bytes) { return LooksLikePcl(bytes) ? PclParts(bytes) : EscPParts(bytes); }

std::size_t EscSequenceLength(std::string_view bytes) {
  if (bytes.size() < 2) return bytes.size();
  const TEscParts parts = EscParts(bytes);
  return std::clamp<std::size_t>(SaturatingAdd(parts.Command, parts.Data), 1, bytes.size());
}

std::u16string EscToken(std::string_view sequence) {
  class TStringOut final : public ITextOut {
   public:
    std::u16string Text;
    void Write(std::u16string_view text) override { Text.append(text); }
  } out;
  TEscToken(sequence).Write(0, kAllColumns, out);
  return std::move(out.Text);
}

TColumn EscTokenWidth(std::string_view sequence) { return TEscToken(sequence).Width(); }

TColumn ShortEscTokenWidth(unsigned char second) {
  static const std::array<std::uint8_t, 256> kWidths = [] {
    std::array<std::uint8_t, 256> widths{};
    for (unsigned byte = 0; byte < 256; ++byte) {
      const std::string sequence{kEsc, static_cast<char>(byte)};
      // Two bytes whatever byte follows (the grammars look at the third
      // byte to choose, and further only for longer commands).
      bool alwaysTwo = true;
      for (unsigned next = 0; next < 256 && alwaysTwo; ++next)
        alwaysTwo = EscSequenceLength(sequence + std::string(9, static_cast<char>(next))) == 2;
      if (alwaysTwo) widths[byte] = static_cast<std::uint8_t>(EscTokenWidth(sequence));
    }
    return widths;
  }();
  return kWidths[second];
}

TEscToken::TEscToken(std::string_view sequence) : TEscToken(sequence, sequence.size(), EscParts(sequence)) {}

TEscToken::TEscToken(std::string_view bytes, std::size_t available, const TEscParts& parts)
    : Length(std::clamp<std::size_t>(SaturatingAdd(parts.Command, parts.Data), 1, available)) {
  Sequence = bytes.substr(0, Length);
  Pcl = parts.Pcl;
  Command = std::min(parts.Command, Length);
  // PCL is printable as written; ESC/P parameters after the command
  // letter are numbers (ESC ( takes a second letter).
  Letters = Pcl ? Command : At(Sequence, 1) == '(' ? 3 : 2;
  Body = std::min(Command, Pcl ? std::size_t{2} : Letters);
}

bool TEscToken::Printable(std::size_t i) const {
  const unsigned char byte = At(Sequence, i);
  return i < Letters && byte > 0x20 && byte < 0x7F;
}

// A blank and 1 to 3 digits each; the bytes of two and three digits are
// counted eight at a time.
TColumn TEscToken::BodyWidth(std::size_t from, std::size_t to) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(Sequence.data());
  TColumn width = 2 * static_cast<TColumn>(to - from);
  std::size_t i = from;
  while (to - i >= 8) {
    // Each byte lane counts up to 2 a word, so 127 words fit it.
    std::uint64_t lanes = 0;
    for (std::size_t words = 0; words < 127 && to - i >= 8; ++words, i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      lanes += (AtLeast(word, 10) >> 7) + (AtLeast(word, 100) >> 7);
    }
    // The eight lanes added in four of 16 bits.
    const std::uint64_t pairs = (lanes & 0x00FF00FF00FF00FFu) + (lanes >> 8 & 0x00FF00FF00FF00FFu);
    width += (pairs * 0x0001000100010001u) >> 48;
  }
  for (; i < to; ++i) width += static_cast<TColumn>((bytes[i] >= 10) + (bytes[i] >= 100));
  return width;
}

TColumn TEscToken::Width(bool exact) const {
  TColumn width = 4;  // "‹ESC"
  for (std::size_t i = 1; i < Body; ++i) width += PieceWidth(*this, i);
  if (Pcl || !exact)
    width += (Pcl ? 1 : 2) * static_cast<TColumn>(Command - Body);
  else
    width += BodyWidth(Body, Command);
  if (Data() > 0) width += 2 + DigitsOf(Data());
  return width + 1;  // "›"
}

void TEscToken::Write(TColumn skip, TColumn room, ITextOut& out) const {
  const TEscToken& token = *this;
  TClip clip(out, skip, room);
  clip.Add(u"\u2039ESC");
  for (std::size_t i = 1; i < token.Body && !clip.Full(); ++i) {
    const bool printable = token.Printable(i);
    if (!printable || !token.Printable(i - 1) || i == 1) clip.Add(u" ");
    if (printable)
      clip.AddChar(At(token.Sequence, i));
    else
      clip.AddNumber(At(token.Sequence, i));
  }
  std::size_t i = token.Body;
  if (token.Pcl) {
    // Straight to the first byte on screen.
    const std::size_t passed = static_cast<std::size_t>(std::min<TColumn>(clip.Skip(), token.Command - i));
    clip.Skip() -= passed;
    i += passed;
    for (; i < token.Command && !clip.Full(); ++i) clip.AddChar(At(token.Sequence, i));
  } else {
    // Whole blocks of parameters before the screen are passed by their width.
    constexpr std::size_t kBlock = 4096;
    while (token.Command - i >= kBlock) {
      const TColumn width = token.BodyWidth(i, i + kBlock);
      if (width > clip.Skip()) break;
      clip.Skip() -= width;
      i += kBlock;
    }
    for (; i < token.Command && !clip.Full(); ++i) {
      clip.Add(u" ");
      clip.AddNumber(At(token.Sequence, i));
    }
  }
  if (clip.Full()) return;
  if (token.Data() > 0) {
    clip.Add(u" +");
    clip.AddNumber(token.Data());
  }
  clip.Add(u"\u203A");
}


}  // namespace orvel
