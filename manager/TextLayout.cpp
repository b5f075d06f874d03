#include "manager/TextLayout.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"

namespace orvel {
namespace {

constexpr char kEsc = '\x1B';
constexpr TColumn kTabStop = 8;
constexpr std::size_t kNoLimit = SIZE_MAX;

unsigned char At(std::string_view bytes, std::size_t index) {
  return index < bytes.size() ? static_cast<unsigned char>(bytes[index]) : 0;
}

std::size_t SaturatingAdd(std::size_t a, std::size_t b) { return b > SIZE_MAX - a ? SIZE_MAX : a + b; }
TColumn SaturatingAdd(TColumn a, TColumn b, int) { return b > kAllColumns - a ? kAllColumns : a + b; }
TColumn Room(TColumn limit, TColumn at) { return limit > at ? limit - at : 0; }

std::array<char16_t, 256> TableFor(int codePage) {
  if (codePage == platform::kUtf8CodePage) return platform::SingleByteCodePageTable(platform::kDefaultCodePage);
  return platform::SingleByteCodePageTable(codePage);
}

char16_t ControlSymbol(unsigned char byte) {
  return byte == 0x7F ? u'\u2421' : static_cast<char16_t>(0x2400 + byte);
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
// One unit of a line: a character, a tab or an escape token.
enum class TUnitKind { Byte, Tab, Token, Utf8 };

struct TUnit {
  explicit TUnit(TUnitKind kind = TUnitKind::Byte, std::size_t length = 1, TColumn width = 1)
      : Kind(kind), Length(length), Width(width) {}

  TUnitKind Kind = TUnitKind::Byte;
  std::size_t Length = 1;
  // Of a token, at least its width when not Exact.
  TColumn Width = 1;
  char32_t Code = 0;  // of a UTF-8 character
  bool Exact = true;
  TEscParts Parts;  // of a token
};

char32_t DecodeUtf8(std::string_view line, std::size_t i, std::size_t& length) {
  const unsigned char byte = At(line, i);
  const unsigned char next = At(line, i + 1), third = At(line, i + 2), fourth = At(line, i + 3);
  const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  length = 1;
  if (byte >= 0xC2 && byte <= 0xDF && continuation(next)) {
    length = 2;
    return (byte & 0x1Fu) << 6 | (next & 0x3Fu);
  }
  if (byte >= 0xE0 && byte <= 0xEF && continuation(next) && continuation(third) && !(byte == 0xE0 && next < 0xA0) &&
      !(byte == 0xED && next >= 0xA0)) {
    length = 3;
    return (byte & 0x0Fu) << 12 | (next & 0x3Fu) << 6 | (third & 0x3Fu);
  }
  if (byte >= 0xF0 && byte <= 0xF4 && continuation(next) && continuation(third) && continuation(fourth) &&
      !(byte == 0xF0 && next < 0x90) && !(byte == 0xF4 && next >= 0x90)) {
    length = 4;
    return (byte & 0x07u) << 18 | (next & 0x3Fu) << 12 | (third & 0x3Fu) << 6 | (fourth & 0x3Fu);
  }
  return 0xFFFD;
}

// The bytes a character of UTF-8 may take.
constexpr std::size_t kLongestUtf8 = 4;

// Walks a piece of a line unit by unit: the bytes from base to End(), of
// a line of lineSize bytes. A unit that does not lie whole in the piece
// (more than its data bytes of a token) is not taken: the scan stops before
// it and goes on in a piece read from there. Runs of bytes that show one
// column each, runs of tabs and runs of ESC ESC tokens are passed over by
// arithmetic, so a scan over a long line costs little more than reading it.
class TScanner {
 public:
  TScanner(std::string_view bytes, std::size_t base, std::size_t lineSize, bool escTokens, bool utf8)
      : bytes_(bytes), data_(reinterpret_cast<const unsigned char*>(bytes.data())), base_(base), lineSize_(lineSize),
        escTokens_(escTokens), utf8_(utf8) {}

  std::size_t LineSize() const { return lineSize_; }
  std::size_t End() const { return base_ + bytes_.size(); }
  bool ReachesLineEnd() const { return End() >= lineSize_; }
  unsigned char ByteAt(std::size_t byte) const { return byte >= base_ && byte < End() ? data_[byte - base_] : 0; }
  // The bytes from..to, both within the piece.
  std::string_view Bytes(std::size_t from, std::size_t to) const { return bytes_.substr(from - base_, to - from); }

  bool IsPlain(unsigned char byte) const {
    return byte != '\t' && !(byte == kEsc && escTokens_) && !(utf8_ && byte >= 0x80);
  }
  // Whether the byte at at starts an ESC ESC token, or the piece ends
  // before that is known.
  bool IsEscPair(std::size_t at, bool& known) const {
    known = ReachesLineEnd() || at + 1 < End();
    return escTokens_ && ByteAt(at) == kEsc && at + 1 < lineSize_ && ByteAt(at + 1) == kEsc;
  }

  // The end of the run of plain bytes from from, looking no further than
  // limit bytes.
  // Sixteen bytes are looked at together.
  std::size_t PlainEnd(std::size_t from, std::size_t limit) const {
    const std::size_t to = from + std::min(limit, End() - from);
    const TBytes16 tabs = Splat('\t');
    const TBytes16 escapes = Splat(escTokens_ ? kEsc : '\t');
    const TBytes16 high = Splat(static_cast<char>(utf8_ ? 0x80 : 0));
    const TBytes16 none = Splat(0);
    std::size_t i = from;
    for (; i + 16 <= to; i += 16) {
      TBytes16 bytes;
      std::memcpy(&bytes, data_ + (i - base_), 16);
      const auto stops = (bytes == tabs) | (bytes == escapes) | ((bytes & high) != none);
      std::uint64_t halves[2];
      std::memcpy(halves, &stops, 16);
      if (halves[0] | halves[1]) break;
    }
    while (i < to && IsPlain(data_[i - base_])) ++i;
    return i;
  }

  // The unit at the byte; of length 0 when it does not lie in the piece.
  // The width of a token is exact when it may be at most limit; else it
  // may be only a least width above limit.
  TUnit UnitAt(const TUnitStart& at, TColumn limit = kAllColumns) const {
    const unsigned char byte = ByteAt(at.Byte);
    if (byte == '\t') return TUnit(TUnitKind::Tab, 1, kTabStop - at.Column % kTabStop);
    if (byte == kEsc && escTokens_ && at.Byte + 1 < lineSize_) {
      // A token of many megabytes costs passes to parse and measure: the
      // last one is kept.
      if (lastTokenAt_ != at.Byte || lastToken_.Length == 0) {
        const std::string_view command = CommandBytes(at.Byte);
        const TEscParts parts = EscParts(command);
        const bool whole = ReachesLineEnd() || command.size() == kLongestEscCommand ||
                           parts.Command + 8 <= End() - at.Byte;
        if (!whole) return TUnit(TUnitKind::Token, 0, 0);
        lastTokenAt_ = at.Byte;
        lastToken_ = TUnit(TUnitKind::Token);
        lastToken_.Parts = parts;
        const TEscToken token = TokenAt(at.Byte, parts);
        lastToken_.Length = token.Length;
        lastToken_.Width = token.Width(false);
        lastToken_.Exact = token.Pcl;
      }
      if (!lastToken_.Exact && lastToken_.Width <= limit) {
        lastToken_.Width = TokenAt(at.Byte, lastToken_.Parts).Width();
        lastToken_.Exact = true;
      }
      return lastToken_;
    }
    if (utf8_ && byte >= 0x80) {
      if (!ReachesLineEnd() && End() - at.Byte < kLongestUtf8) return TUnit(TUnitKind::Utf8, 0, 0);
      TUnit unit{TUnitKind::Utf8};
      unit.Code = DecodeUtf8(Bytes(at.Byte, std::min(End(), at.Byte + kLongestUtf8)), 0, unit.Length);
      unit.Width = unit.Code > 0xFFFF ? 2 : 1;
      return unit;
    }
    return TUnit();
  }

  // The token at the byte, whose parts UnitAt found in this piece.
  TEscToken TokenAt(std::size_t byte, const TEscParts& parts) const {
    return TEscToken(CommandBytes(byte), lineSize_ - byte, parts);
  }

  // Passes over whole units while each ends at or before both limits.
  // False when it stopped at the end of the piece short of the line's end
  // and both limits.
  bool Skip(TUnitStart& at, std::size_t byteLimit, TColumn columnLimit) const {
    while (at.Byte < End()) {
      const std::size_t byteRoom = byteLimit > at.Byte ? byteLimit - at.Byte : 0;
      const TColumn columnRoom = Room(columnLimit, at.Column);
      const unsigned char byte = ByteAt(at.Byte);
      if (IsPlain(byte)) {
        const std::size_t room = static_cast<std::size_t>(std::min<TColumn>(byteRoom, columnRoom));
        const std::size_t passed = PlainEnd(at.Byte, room) - at.Byte;
        if (passed == 0) return true;
        at.Byte += passed;
        at.Column += passed;
        continue;
      }
      if (utf8_ && byte >= 0x80 && SkipUtf8(at, byteRoom, columnRoom)) continue;
      if (byte == '\t') {
        const TColumn first = kTabStop - at.Column % kTabStop;
        const TColumn fit = columnRoom < first ? 0 : 1 + (columnRoom - first) / kTabStop;
        const std::size_t tabs = RunLength('\t', at.Byte, static_cast<std::size_t>(std::min<TColumn>(fit, byteRoom)));
        if (tabs == 0) return true;
        at.Byte += tabs;
        at.Column += first + kTabStop * (tabs - 1);
        continue;
      }
      bool known = false;
      const bool pair = IsEscPair(at.Byte, known);
      if (!known) return false;
      if (pair) {
        // ESC ESC is a token of two bytes; a run of ESC pairs them from its start.
        static const TColumn kPairWidth = EscTokenWidth("\x1B\x1B");
        const std::size_t fit = static_cast<std::size_t>(std::min<TColumn>(byteRoom / 2, columnRoom / kPairWidth));
        const std::size_t pairs = RunLength(kEsc, at.Byte, SaturatingAdd(fit, fit)) / 2;
        if (pairs == 0) return true;
        at.Byte += 2 * pairs;
        at.Column += kPairWidth * pairs;
        continue;
      }
      if (escTokens_ && byte == kEsc && SkipShortTokens(at, byteRoom, columnRoom)) continue;
      const TUnit unit = UnitAt(at, columnRoom);
      if (unit.Length == 0) return false;
      if (unit.Length > byteRoom || unit.Width > columnRoom) return true;
      at.Byte += unit.Length;
      at.Column += unit.Width;
    }
    return at.Byte >= lineSize_;
  }

  // Passes over text in UTF-8, characters and plain bytes mixed, in one
  // loop; stops before a tab, an escape token or a character that does not
  // lie whole in the piece or within the limits. False when it passed none.
  bool SkipUtf8(TUnitStart& at, std::size_t byteRoom, TColumn columnRoom) const {
    const std::size_t end = ReachesLineEnd() ? End() : End() - std::min(End() - base_, kLongestUtf8 - 1);
    const std::size_t byteEnd = at.Byte + std::min(byteRoom, End() - at.Byte);
    std::size_t i = at.Byte;
    TColumn column = at.Column;
    const TColumn columnEnd = SaturatingAdd(at.Column, columnRoom, 0);
    while (i < byteEnd && column < columnEnd) {
      const unsigned char byte = data_[i - base_];
      if (byte < 0x80) {
        if (!IsPlain(byte)) break;
        ++i;
        ++column;
        continue;
      }
      if (i >= end) break;
      if (i + 16 <= std::min(end, byteEnd) && column + 16 <= columnEnd && SixteenStray(i)) {
        i += 16;
        column += 16;
        continue;
      }
      // A byte that cannot begin a character shows as U+FFFD alone; a
      // character of two bytes is one column.
      std::size_t length = 1;
      TColumn width = 1;
      if (byte >= 0xC2 && byte <= 0xDF) {
        length = i + 1 < End() && (data_[i + 1 - base_] & 0xC0) == 0x80 ? 2 : 1;
      } else if (byte >= 0xE0 && byte <= 0xF4) {
        width = DecodeUtf8(Bytes(i, std::min(End(), i + kLongestUtf8)), 0, length) > 0xFFFF ? 2 : 1;
      }
      if (i + length > byteEnd || column + width > columnEnd) break;
      i += length;
      column += width;
    }
    const bool passed = i > at.Byte;
    at = {i, column};
    return passed;
  }

  // Passes over a run of escape sequences of ESC and one byte that takes
  // no parameters (ESC 0, ESC @), each by the width its second byte gives;
  // false when it passed none.
  bool SkipShortTokens(TUnitStart& at, std::size_t byteRoom, TColumn columnRoom) const {
    const std::size_t byteEnd = at.Byte + std::min(byteRoom, End() - at.Byte);
    const TColumn columnEnd = SaturatingAdd(at.Column, columnRoom, 0);
    std::size_t i = at.Byte;
    TColumn column = at.Column;
    while (i + 2 <= byteEnd && i + 2 <= lineSize_ && data_[i - base_] == kEsc) {
      const TColumn width = ShortEscTokenWidth(data_[i + 1 - base_]);
      if (width == 0 || column + width > columnEnd) break;
      i += 2;
      column += width;
    }
    const bool passed = i > at.Byte;
    at = {i, column};
    return passed;
  }

  // Whether the sixteen bytes from i all lie between 0x80 and 0xBF: after
  // a unit's start each begins no character and ends none, so each shows
  // as U+FFFD.
  bool SixteenStray(std::size_t i) const {
    TBytes16 bytes;
    std::memcpy(&bytes, data_ + (i - base_), 16);
    const auto stray = (bytes & Splat(static_cast<char>(0xC0))) == Splat(static_cast<char>(0x80));
    std::uint64_t halves[2];
    std::memcpy(halves, &stray, 16);
    return (halves[0] & halves[1]) == UINT64_MAX;
  }

  // How many of the bytes from from, at most limit, are byte.
  std::size_t RunLength(char byte, std::size_t from, std::size_t limit) const {
    const std::size_t to = from + std::min(limit, End() - from);
    const std::uint64_t pattern = 0x0101010101010101u * static_cast<unsigned char>(byte);
    std::size_t i = from;
    while (i + 8 <= to) {
      std::uint64_t word;
      std::memcpy(&word, data_ + (i - base_), 8);
      if (word != pattern) break;
      i += 8;
    }
    while (i < to && data_[i - base_] == static_cast<unsigned char>(byte)) ++i;
    return i - from;
  }

 private:
  using TBytes16 = unsigned char __attribute__((vector_size(16)));
  static TBytes16 Splat(char byte) {
    TBytes16 bytes;
    std::memset(&bytes, byte, sizeof bytes);
    return bytes;
  }
  // What of the piece from the byte a token's command may take.
  std::string_view CommandBytes(std::size_t byte) const {
    return Bytes(byte, std::min(End(), SaturatingAdd(byte, kLongestEscCommand)));
  }

  std::string_view bytes_;
  const unsigned char* data_;
  std::size_t base_;
  std::size_t lineSize_;
  bool escTokens_;
  bool utf8_;
  mutable std::size_t lastTokenAt_ = 0;
  mutable TUnit lastToken_{TUnitKind::Token, 0, 0};
};

// The UTF-16 units of a character; their number.
std::size_t Utf16Of(char32_t code, char16_t (&units)[2]) {
  if (code <= 0xFFFF) {
    units[0] = static_cast<char16_t>(code);
    return 1;
  }
  units[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
  units[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  return 2;
}

// Keeps a window as TDisplayLine: the text, where each unit starts, and the
// tokens' marks.
class TDisplaySink {
 public:
  TDisplayLine Shown;

  void Begin(TColumn first) {
    Shown.FirstColumn = first;
    Shown.Units.clear();
  }
  void Unit(const TUnitStart& at) { Shown.Units.push_back(at); }
  // The run of plain bytes from at.
  void Plain(std::string_view run, TUnitStart at, const TDisplayDecoder& decoder) {
    for (const char byte : run) {
      Shown.Units.push_back(at);
      Shown.Text += decoder.CharOf(static_cast<unsigned char>(byte));
      ++at.Byte;
      ++at.Column;
    }
  }
  void Tab(TColumn columns, bool /*whole*/) { Shown.Text.append(static_cast<std::size_t>(columns), u' '); }
  // count whole units alike, each of length bytes showing as text.
  void Repeat(TUnitStart at, std::size_t length, std::u16string_view text, std::size_t count, bool token) {
    for (std::size_t i = 0; i < count; ++i, at.Byte += length, at.Column += text.size()) {
      Shown.Units.push_back(at);
      Shown.Text.append(text);
      if (token) Token(at.Column, at.Column + text.size());
    }
  }
  void Tabs(TUnitStart at, std::size_t count) { Repeat(at, 1, u"        ", count, false); }
  void Chars(std::u16string_view text) { Shown.Text.append(text); }
  void Token(TColumn from, TColumn to) {
    if (to > from) Shown.Marks.push_back({from, to, TMarkKind::EscToken});
  }
};

// Passes only the text on, in pieces.
class TTextSink {
 public:
  TTextSink(ITextOut& out, TTabText tabs) : out_(out), tabs_(tabs) {}

  void Begin(TColumn /*first*/) {}
  void Unit(const TUnitStart& /*at*/) {}
  void Plain(std::string_view run, TUnitStart /*at*/, const TDisplayDecoder& decoder) {
    char16_t buffer[4096];
    while (!run.empty()) {
      const std::size_t count = std::min(run.size(), std::size(buffer));
      for (std::size_t i = 0; i < count; ++i) buffer[i] = decoder.CharOf(static_cast<unsigned char>(run[i]));
      out_.Write(std::u16string_view(buffer, count));
      run.remove_prefix(count);
    }
  }
  void Tab(TColumn columns, bool whole) {
    if (whole && tabs_ == TTabText::Tab)
      out_.Write(u"\t");
    else
      out_.Write(std::u16string_view(u"        ").substr(0, static_cast<std::size_t>(columns)));
  }
  void Chars(std::u16string_view text) { out_.Write(text); }
  void Token(TColumn /*from*/, TColumn /*to*/) {}
  void Repeat(TUnitStart /*at*/, std::size_t /*length*/, std::u16string_view text, std::size_t count, bool /*token*/) {
    std::u16string buffer;
    const std::size_t perWrite = std::max<std::size_t>(1, 4096 / text.size());
    for (std::size_t i = 0; i < std::min(count, perWrite); ++i) buffer.append(text);
    for (std::size_t left = count; left > 0;) {
      const std::size_t now = std::min(left, perWrite);
      out_.Write(std::u16string_view(buffer).substr(0, now * text.size()));
      left -= now;
    }
  }
  void Tabs(TUnitStart at, std::size_t count) {
    Repeat(at, 1, tabs_ == TTabText::Tab ? std::u16string_view(u"\t") : std::u16string_view(u"        "), count, false);
  }

 private:
  ITextOut& out_;
  TTabText tabs_;
};

// A token's text handed on to a sink.
template <class TSink>
class TCharsOut final : public ITextOut {
 public:
  explicit TCharsOut(TSink& sink) : sink_(sink) {}
  void Write(std::u16string_view text) override { sink_.Chars(text); }

 private:
  TSink& sink_;
};

}  // namespace

TColumn TDisplayLine::ColumnOf(std::size_t byte) const {
  const auto after = std::upper_bound(Units.begin(), Units.end(), byte,
                                      [](std::size_t b, const TUnitStart& unit) { return b < unit.Byte; });
  return after == Units.begin() ? Units.front().Column : (after - 1)->Column;
}

TDisplayDecoder::TDisplayDecoder(const std::array<char16_t, 256>& codePage) : table_(codePage) {
  for (unsigned byte = 0; byte < 256; ++byte)
    if (IsControl(static_cast<unsigned char>(byte))) table_[byte] = ControlSymbol(static_cast<unsigned char>(byte));
}

TLineLayout::TLineLayout(int codePage) : codePage_(codePage), decoder_(TableFor(codePage)) {}

bool TLineLayout::IsUtf8() const { return codePage_ == platform::kUtf8CodePage; }

namespace {

// Whole tabs from a tab stop on, and whole ESC ESC tokens, that fit before
// end go to the sink together; false when there are none.
template <class TSink>
bool RepeatRun(const TScanner& scanner, bool escPair, TUnitStart& at, TColumn end, TSink& sink) {
  const TColumn room = end - at.Column;
  if (scanner.ByteAt(at.Byte) == '\t' && at.Column % kTabStop == 0) {
    const std::size_t tabs = scanner.RunLength('\t', at.Byte, static_cast<std::size_t>(std::min<TColumn>(room / kTabStop, kNoLimit)));
    if (tabs == 0) return false;
    sink.Tabs(at, tabs);
    at = {at.Byte + tabs, at.Column + kTabStop * tabs};
    return true;
  }
  if (escPair) {
    static const std::u16string kPair = EscToken("\x1B\x1B");
    const std::size_t fit = static_cast<std::size_t>(std::min<TColumn>(room / kPair.size(), kNoLimit / 2));
    const std::size_t pairs = scanner.RunLength(kEsc, at.Byte, 2 * fit) / 2;
    if (pairs == 0) return false;
    sink.Repeat(at, 2, kPair, pairs, true);
    at = {at.Byte + 2 * pairs, at.Column + kPair.size() * pairs};
    return true;
  }
  return false;
}

// The pieces of a line a scan goes through, each read from a unit start: a
// checkpoint spacing of bytes, or twice as many as last time when a unit
// did not fit in the piece read from the same byte.
class TPieces {
 public:
  TPieces(const ILineBytes& line, bool escTokens, bool utf8, const TLineCheckpoints* checkpoints)
      : line_(line), size_(line.Size()), escTokens_(escTokens), utf8_(utf8),
        spacing_(checkpoints ? checkpoints->Spacing() : TLineCheckpoints::kSpacing) {}

  std::size_t LineSize() const { return size_; }
  std::size_t ZerosFrom(std::size_t byte) const { return std::min(line_.ZerosFrom(byte), size_ - std::min(size_, byte)); }
  TScanner From(std::size_t byte) {
    length_ = byte == last_ ? SaturatingAdd(length_, length_) : spacing_;
    last_ = byte;
    piece_ = line_.Read(byte, length_);
    // A file cut short while shown: the line ends where its bytes end now,
    // until the file is read anew.
    if (piece_.size() < std::min(length_, size_ - std::min(size_, byte))) size_ = byte + piece_.size();
    return TScanner(piece_, byte, size_, escTokens_, utf8_);
  }
  // The piece read last when it starts at the byte, else the next one.
  TScanner Again(std::size_t byte) {
    return byte == last_ ? TScanner(piece_, byte, size_, escTokens_, utf8_) : From(byte);
  }

 private:
  const ILineBytes& line_;
  std::size_t size_;
  bool escTokens_;
  bool utf8_;
  std::size_t spacing_;
  std::size_t length_ = 0;
  std::size_t last_ = kNoLimit;
  std::string_view piece_;
};

// Skips from at as TScanner::Skip does, through as many pieces as it takes;
// the start of each piece after the first and the line's end are kept as
// checkpoints.
// Zeros are single bytes that show one column each: a hole is passed by its
// length.
void SkipThrough(TPieces& pieces, TUnitStart& at, std::size_t byteLimit, TColumn columnLimit,
                 TLineCheckpoints* checkpoints) {
  for (;;) {
    const std::size_t zeros = pieces.ZerosFrom(at.Byte);
    const std::size_t passed = static_cast<std::size_t>(
        std::min<TColumn>(std::min(zeros, byteLimit - std::min(byteLimit, at.Byte)), Room(columnLimit, at.Column)));
    at.Byte += passed;
    at.Column += passed;
    if (passed < zeros || pieces.From(at.Byte).Skip(at, byteLimit, columnLimit)) break;
    if (checkpoints) checkpoints->Add(at);
  }
  if (!checkpoints) return;
  const bool lineEnd = at.Byte >= pieces.LineSize();
  if (lineEnd) checkpoints->Add(at);
  checkpoints->Reach(at, lineEnd);
}

// Lays out from at (where column lies in its unit) up to end or the
// line's end; false when the piece ended first.
template <class TSink>
bool LayOutPiece(const TScanner& scanner, const TDisplayDecoder& decoder, TUnitStart& at, TColumn& column,
                 TColumn end, TSink& sink) {
  while (at.Byte < scanner.LineSize() && column < end) {
    if (at.Byte >= scanner.End()) return false;
    const unsigned char byte = scanner.ByteAt(at.Byte);
    if (scanner.IsPlain(byte)) {
      const std::size_t runEnd = scanner.PlainEnd(at.Byte, static_cast<std::size_t>(std::min<TColumn>(end - column, kNoLimit)));
      sink.Plain(scanner.Bytes(at.Byte, runEnd), at, decoder);
      column += runEnd - at.Byte;
      at = {runEnd, column};
      continue;
    }
    bool known = false;
    const bool escPair = scanner.IsEscPair(at.Byte, known);
    if (!known) return false;
    if (column == at.Column && RepeatRun(scanner, escPair, at, end, sink)) {
      column = at.Column;
      continue;
    }
    const TColumn skip = column - at.Column;
    const TUnit unit = scanner.UnitAt(at, SaturatingAdd(skip, end - column, 0));
    if (unit.Length == 0) return false;
    const TColumn room = std::min(unit.Width - skip, end - column);
    sink.Unit(at);
    switch (unit.Kind) {
      case TUnitKind::Tab: sink.Tab(room, skip == 0 && room == unit.Width); break;
      case TUnitKind::Token:
        {
          TCharsOut<TSink> out(sink);
          scanner.TokenAt(at.Byte, unit.Parts).Write(skip, room, out);
        }
        sink.Token(column, column + room);
        break;
      case TUnitKind::Utf8: {
        char16_t units[2];
        const std::u16string_view shown(units, Utf16Of(unit.Code, units));
        sink.Chars(shown.substr(static_cast<std::size_t>(skip), static_cast<std::size_t>(room)));
        break;
      }
      case TUnitKind::Byte: {
        const char16_t shown = decoder.CharOf(byte);
        sink.Chars(std::u16string_view(&shown, 1));
        break;
      }
    }
    column += room;
    at.Byte += unit.Length;
    at.Column += unit.Width;
  }
  return true;
}

}  // namespace

TUnitStart TLineCheckpoints::AtByte(std::size_t byte) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), byte,
                                      [](std::size_t b, const TUnitStart& start) { return b < start.Byte; });
  return after == starts_.begin() ? TUnitStart{} : *(after - 1);
}

TUnitStart TLineCheckpoints::AtColumn(TColumn column) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), column,
                                      [](TColumn c, const TUnitStart& start) { return c < start.Column; });
  return after == starts_.begin() ? TUnitStart{} : *(after - 1);
}

void TLineCheckpoints::Add(const TUnitStart& at) {
  const auto next = std::lower_bound(starts_.begin(), starts_.end(), at.Byte,
                                     [](const TUnitStart& start, std::size_t b) { return start.Byte < b; });
  const std::size_t previous = next == starts_.begin() ? 0 : (next - 1)->Byte;
  if (at.Byte - previous < (spacing_ + 1) / 2 || (next != starts_.end() && next->Byte - at.Byte < (spacing_ + 1) / 2))
    return;
  starts_.insert(next, at);
}

// A unit looks at the bytes up to its end, and a character of UTF-8 at
// those up to its longest length.
void TLineCheckpoints::Grown(std::size_t size) {
  std::erase_if(starts_, [size](const TUnitStart& start) { return start.Byte + kLongestUtf8 > size; });
  reached_ = starts_.empty() ? TUnitStart{} : starts_.back();
  reachedEnd_ = false;
}

void TLineCheckpoints::Reach(const TUnitStart& at, bool lineEnd) {
  if (at.Byte < reached_.Byte) return;
  reached_ = at;
  reachedEnd_ = reachedEnd_ || lineEnd;
}

void TLineCheckpoints::Merge(const TLineCheckpoints& other) {
  const auto after = std::upper_bound(other.starts_.begin(), other.starts_.end(), reached_.Byte,
                                      [](std::size_t b, const TUnitStart& start) { return b < start.Byte; });
  for (auto start = after; start != other.starts_.end(); ++start) Add(*start);
  Reach(other.reached_, other.reachedEnd_);
}

template <class TSink>
void TLineLayout::LayOut(const ILineBytes& line, bool escTokens, TColumn firstColumn, TColumn columnCount,
                         TLineCheckpoints* checkpoints, TSink& sink) const {
  TPieces pieces(line, escTokens, IsUtf8(), checkpoints);
  TUnitStart at = checkpoints ? checkpoints->AtColumn(firstColumn) : TUnitStart{};
  SkipThrough(pieces, at, kNoLimit, firstColumn, checkpoints);
  const TColumn first = at.Byte < pieces.LineSize() ? firstColumn : at.Column;
  const TColumn end = SaturatingAdd(first, columnCount, 0);
  sink.Begin(first);
  TColumn column = first;
  bool done = LayOutPiece(pieces.Again(at.Byte), decoder_, at, column, end, sink);
  while (!done) done = LayOutPiece(pieces.From(at.Byte), decoder_, at, column, end, sink);
  // A unit cut at the window's end is taken to end there.
  sink.Unit({at.Byte, column});
}

TDisplayLine TLineLayout::Layout(const ILineBytes& line, bool escTokens, TColumn firstColumn, TColumn columnCount,
                                 TLineCheckpoints* checkpoints) const {
  TDisplaySink sink;
  LayOut(line, escTokens, firstColumn, columnCount, checkpoints, sink);
  return std::move(sink.Shown);
}

void TLineLayout::WriteText(ITextOut& out, const ILineBytes& line, bool escTokens, TColumn firstColumn,
                            TColumn columnCount, TTabText tabs, TLineCheckpoints* checkpoints) const {
  TTextSink sink(out, tabs);
  LayOut(line, escTokens, firstColumn, columnCount, checkpoints, sink);
}

TColumn TLineLayout::ColumnOf(const ILineBytes& line, bool escTokens, std::size_t offset,
                              TLineCheckpoints* checkpoints) const {
  TPieces pieces(line, escTokens, IsUtf8(), checkpoints);
  TUnitStart at = checkpoints ? checkpoints->AtByte(offset) : TUnitStart{};
  SkipThrough(pieces, at, offset, kAllColumns, checkpoints);
  return at.Column;
}

std::size_t TLineLayout::OffsetAt(const ILineBytes& line, bool escTokens, TColumn column,
                                  TLineCheckpoints* checkpoints) const {
  TPieces pieces(line, escTokens, IsUtf8(), checkpoints);
  TUnitStart at = checkpoints ? checkpoints->AtColumn(column) : TUnitStart{};
  SkipThrough(pieces, at, kNoLimit, column, checkpoints);
  return at.Byte;
}

TDisplayLine TLineLayout::Layout(std::string_view line, bool escTokens, TColumn firstColumn,
                                 TColumn columnCount) const {
  return Layout(TLineBytesInMemory(line), escTokens, firstColumn, columnCount);
}

void TLineLayout::WriteText(ITextOut& out, std::string_view line, bool escTokens, TColumn firstColumn,
                            TColumn columnCount, TTabText tabs) const {
  WriteText(out, TLineBytesInMemory(line), escTokens, firstColumn, columnCount, tabs);
}

TColumn TLineLayout::ColumnOf(std::string_view line, bool escTokens, std::size_t offset) const {
  return ColumnOf(TLineBytesInMemory(line), escTokens, offset);
}

std::size_t TLineLayout::OffsetAt(std::string_view line, bool escTokens, TColumn column) const {
  return OffsetAt(TLineBytesInMemory(line), escTokens, column);
}

}  // namespace orvel
