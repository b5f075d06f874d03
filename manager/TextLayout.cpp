#include "manager/TextLayout.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/CodePage.h"

namespace orvel {
namespace {

constexpr char kEsc = '\x1B';
constexpr std::size_t kTabStop = 8;

unsigned char At(std::string_view bytes, std::size_t index) {
  return index < bytes.size() ? static_cast<unsigned char>(bytes[index]) : 0;
}

std::array<char16_t, 256> TableFor(int codePage) {
  if (codePage == platform::kUtf8CodePage) return platform::SingleByteCodePageTable(platform::kDefaultCodePage);
  return platform::SingleByteCodePageTable(codePage);
}

char16_t ControlSymbol(unsigned char byte) {
  return byte == 0x7F ? u'\u2421' : static_cast<char16_t>(0x2400 + byte);
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The bytes of an escape sequence: the command with its parameters, then
// any data bytes that belong to it.
struct TEscParts {
  bool Pcl = false;
  std::size_t Command = 0;
  std::size_t Data = 0;
};

// PCL: ESC, a parameterized character, an optional group character, then
// value fields each closed by a parameter character, lower case going on
// and upper case ending the command. A value before "W" counts data bytes.
TEscParts PclParts(std::string_view bytes) {
  std::size_t i = 2;
  if (At(bytes, i) >= 0x60 && At(bytes, i) <= 0x7E) ++i;
  while (i < bytes.size()) {
    const std::size_t valueStart = i;
    while (i < bytes.size() && (std::isdigit(At(bytes, i)) || At(bytes, i) == '+' || At(bytes, i) == '-' ||
                                At(bytes, i) == '.'))
      ++i;
    const unsigned char parameter = At(bytes, i);
    if (i >= bytes.size() || parameter < 0x40 || parameter > 0x7E) break;
    ++i;
    if (parameter <= 0x5E) {
      const std::size_t data =
          parameter == 'W' ? std::strtoul(std::string(bytes.substr(valueStart, i - 1 - valueStart)).c_str(), nullptr, 10)
                           : 0;
      return {true, i, data};
    }
  }
  return {true, i, 0};
}

bool LooksLikePcl(std::string_view bytes) {
  const unsigned char next = At(bytes, 2);
  const bool group = next >= 0x60 && next <= 0x7E;
  const bool value = std::isdigit(next) || next == '-' || next == '+';
  switch (At(bytes, 1)) {
    case '&': return group || value;
    case '(': case ')': case '*': return group || std::isdigit(next);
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

TEscParts EscParts(std::string_view bytes) { return LooksLikePcl(bytes) ? PclParts(bytes) : EscPParts(bytes); }

void AppendNumber(std::u16string& text, std::size_t number) {
  for (const char c : std::to_string(number)) text += static_cast<char16_t>(c);
}

}  // namespace

TDisplayDecoder::TDisplayDecoder(const std::array<char16_t, 256>& codePage) : table_(codePage) {
  for (unsigned byte = 0; byte < 256; ++byte)
    if (IsControl(static_cast<unsigned char>(byte))) table_[byte] = ControlSymbol(static_cast<unsigned char>(byte));
}

std::size_t EscSequenceLength(std::string_view bytes) {
  if (bytes.size() < 2) return bytes.size();
  const TEscParts parts = EscParts(bytes);
  return std::min(bytes.size(), parts.Command + parts.Data);
}

std::u16string EscToken(std::string_view sequence) {
  const TEscParts parts = EscParts(sequence);
  const std::size_t command = std::min(parts.Command, sequence.size());
  std::u16string text = u"\u2039ESC";
  // PCL is printable as written; ESC/P parameters after the command letter
  // are numbers (ESC ( takes a second letter).
  const std::size_t letters = parts.Pcl ? command : At(sequence, 1) == '(' ? 3 : 2;
  bool lastPrintable = false;
  for (std::size_t i = 1; i < command; ++i) {
    const unsigned char byte = At(sequence, i);
    const bool printable = i < letters && byte > 0x20 && byte < 0x7F;
    if (!printable || !lastPrintable) text += u' ';
    if (printable)
      text += static_cast<char16_t>(byte);
    else
      AppendNumber(text, byte);
    lastPrintable = printable;
  }
  if (sequence.size() > command) {
    text += u" +";
    AppendNumber(text, sequence.size() - command);
  }
  return text + u"\u203A";
}

TLineLayout::TLineLayout(int codePage) : codePage_(codePage), decoder_(TableFor(codePage)) {}

bool TLineLayout::IsUtf8() const { return codePage_ == platform::kUtf8CodePage; }

TDisplayLine TLineLayout::Layout(std::string_view line, bool escTokens, std::size_t columnLimit,
                                 std::size_t byteLimit) const {
  TDisplayLine shown;
  const std::size_t expected = std::min(line.size(), columnLimit);
  shown.Column.reserve(expected + 1);
  std::u16string& text = shown.Text;
  text.reserve(expected);
  std::size_t i = 0;
  while (i < std::min(line.size(), byteLimit) && text.size() < columnLimit) {
    const unsigned char byte = static_cast<unsigned char>(line[i]);
    const std::size_t column = text.size();
    std::size_t length = 1;
    if (byte == '\t') {
      text.append(kTabStop - column % kTabStop, u' ');
    } else if (byte == kEsc && escTokens && i + 1 < line.size()) {
      length = EscSequenceLength(line.substr(i));
      text += EscToken(line.substr(i, length));
      shown.Marks.push_back({column, text.size(), TMarkKind::EscToken});
    } else if (IsUtf8() && byte >= 0x80) {
      char32_t c = 0xFFFD;
      const unsigned char next = At(line, i + 1), third = At(line, i + 2), fourth = At(line, i + 3);
      const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
      if (byte >= 0xC2 && byte <= 0xDF && continuation(next)) {
        c = (byte & 0x1Fu) << 6 | (next & 0x3Fu);
        length = 2;
      } else if (byte >= 0xE0 && byte <= 0xEF && continuation(next) && continuation(third) &&
                 !(byte == 0xE0 && next < 0xA0) && !(byte == 0xED && next >= 0xA0)) {
        c = (byte & 0x0Fu) << 12 | (next & 0x3Fu) << 6 | (third & 0x3Fu);
        length = 3;
      } else if (byte >= 0xF0 && byte <= 0xF4 && continuation(next) && continuation(third) && continuation(fourth) &&
                 !(byte == 0xF0 && next < 0x90) && !(byte == 0xF4 && next >= 0x90)) {
        c = (byte & 0x07u) << 18 | (next & 0x3Fu) << 12 | (third & 0x3Fu) << 6 | (fourth & 0x3Fu);
        length = 4;
      }
      if (c > 0xFFFF) {
        text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        text += static_cast<char16_t>(c);
      }
    } else {
      text += decoder_.CharOf(byte);
    }
    shown.Column.insert(shown.Column.end(), length, column);
    i += length;
  }
  shown.Column.push_back(text.size());
  return shown;
}

}  // namespace orvel
