/*
 * Interprets a PCL job byte by byte and places its text, rectangles and rasters on a PageBuilder.
 * ReadPage runs until NewPage sets pageDone_; it prints plain bytes and gives escape sequences to
 * Escape, which parses them into Commands for Dispatch and, from there, Font, Raster or Cursor.
 * The cursor x_, y_ is in page units, x_ from the logical left edge and y_ from the top of the
 * sheet, and the state carries over from page to page until Reset. Raster rows gather in block_,
 * which has to be flushed before the page is handed out.
 */
#include "render/PclEmulation.h"

#include "render/FontMetrics.h"
#include "render/RasterDecode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace orvel::render {

namespace {

constexpr int kEsc = 0x1B;
constexpr size_t kMaxDataBlock = 1 << 20;  // bytes of one command's data kept; the rest is skipped
constexpr size_t kMaxPushed = 20;

// A decipoint is 1/720 inch, so 1440 makes two inches.
int32_t Decipoints(double value) { return ToUnits(value, 720.0); }

// The mm sizes are in tenths of a millimetre, 254 to the inch, so 1480 is 148 mm. An unknown code
// returns the fallback; Dispatch passes the current size there, which leaves the paper as it was.
Paper PaperByCode(int code, const Paper& fallback) {
  auto mm = [](const char* name, int w, int h) { return Paper{name, ToUnits(int64_t{w}, 254), ToUnits(int64_t{h}, 254)}; };
  auto inch = [](const char* name, double w, double h) { return Paper{name, ToUnits(w, 1.0), ToUnits(h, 1.0)}; };
  switch (code) {
    case 1: return inch("Executive", 7.25, 10.5);
    case 2: return PaperLetter();
    case 3: return inch("Legal", 8.5, 14);
    case 6: return inch("Ledger", 11, 17);
    case 25: return mm("A5", 1480, 2100);
    case 26: return PaperA4();
    case 27: return mm("A3", 2970, 4200);
    case 45: return mm("JIS B5", 1820, 2570);
    case 80: return inch("Monarch", 3.875, 7.5);
    case 81: return inch("Com-10", 4.125, 9.5);
    case 90: return mm("DL", 1100, 2200);
    case 91: return mm("C5", 1620, 2290);
    case 100: return mm("B5", 1760, 2500);
    default: return fallback;
  }
}

}  // namespace

PclEmulation::PclEmulation(const EmulationOptions& options) : options_(options) {
  // The sheet's size has to be set before Reset, whose ApplyOrientation derives the margins from
  // it.
  physicalWidth_ = options.paper.width;
  physicalHeight_ = options.paper.height;
  Reset();
}

// Restores the defaults, 10 characters and 6 lines to the inch, but keeps the paper size. An
// active raster is not touched, so the caller ends it first. ApplyOrientation comes last because
// it reads orientation_ and vmi_.
void PclEmulation::Reset() {
  orientation_ = 0;
  registrationX_ = 0;
  registrationY_ = 0;
  unitsPerInch_ = 300;
  fonts_ = {};
  active_ = 0;
  underline_ = false;
  wrap_ = false;
  hmi_ = kUnitsPerInch / 10;
  vmi_ = kUnitsPerInch / 6;
  lineTermination_ = 0;
  perforationSkip_ = true;
  pushed_.clear();
  rasterDpi_ = 75;
  compression_ = 0;
  rasterWidth_.reset();
  rasterHeight_.reset();
  rectangleWidth_ = rectangleHeight_ = 0;
  patternId_ = 0;
  ApplyOrientation();
}

// Derives margins, text length and the cursor's home from the sheet, discarding earlier margin
// settings. Orientations 1 and 3 are landscape and swap width and height; 0 and 2 are laid out
// alike.
void PclEmulation::ApplyOrientation() {
  const bool landscape = orientation_ % 2 == 1;
  const int32_t width = landscape ? physicalHeight_ : physicalWidth_;
  logicalLeft_ = landscape ? ToUnits(int64_t{60}, 300)
                           : ToUnits(int64_t{physicalWidth_ == PaperA4().width ? 71 : 75}, 300);
  topMargin_ = kUnitsPerInch / 2;
  const int32_t height = landscape ? physicalWidth_ : physicalHeight_;
  // Half an inch stays free at top and foot: an 11 inch sheet has 10 inches of text, 60 lines at 6
  // to the inch. The max keeps room for one line on a very short sheet.
  textLength_ = std::max(vmi_, height - topMargin_ - kUnitsPerInch / 2);
  leftMargin_ = 0;
  // Margins count from the logical left edge, not the sheet's. A Letter page loses 0.25 inch on
  // both sides, leaving 8 inches, or 80 columns at 10 to the inch.
  rightMargin_ = width - 2 * logicalLeft_;
  x_ = 0;
  // y_ is a baseline, three quarters of a line below the top margin: 0.5 + 0.125 = 0.625 inch at 6
  // lines to the inch.
  y_ = topMargin_ + vmi_ * 3 / 4;
  // No page is attached yet when the constructor gets here.
  if (page_ != nullptr) page_->Resize(width, height);
}

int32_t PclEmulation::TextBottom() const { return topMargin_ + textLength_; }

// Returns true with a finished page, or at the end of the input if something is on the page; false
// means the input ended on an empty one.
bool PclEmulation::ReadPage(ByteStream& in, PageBuilder& page) {
  page_ = &page;
  const bool landscape = orientation_ % 2 == 1;
  // The size is set before any command runs, since the margin commands clamp against the page's
  // width and height.
  page.Resize(landscape ? physicalHeight_ : physicalWidth_, landscape ? physicalWidth_ : physicalHeight_);
  pageDone_ = false;
  pageMarked_ = false;
  // A character whose wrap ended the previous page opens this one. pending_ is cleared first
  // because PrintCharacter may set it again.
  if (pending_ >= 0) {
    const auto byte = static_cast<uint8_t>(pending_);
    pending_ = -1;
    PrintCharacter(byte);
  }
  while (!pageDone_) {
    const int byte = in.Get();
    if (byte < 0) {
      // Rows still held in block_ must reach the page before Empty is asked.
      EndRaster();
      return !page.Empty();
    }
    switch (byte) {
      case kEsc: Escape(in); break;
      // Bit 0 of lineTermination_ adds a line feed to a carriage return; bit 1 adds a carriage
      // return to a line feed or form feed.
      case '\r': CarriageReturn(); if (lineTermination_ & 1) LineFeed(); break;
      case '\n': if (lineTermination_ & 2) CarriageReturn(); LineFeed(); break;
      case '\f': if (lineTermination_ & 2) CarriageReturn(); NewPage(); break;
      case '\b': x_ = std::max(0, x_ - hmi_); break;
      case '\t': x_ = ((x_ / (8 * hmi_)) + 1) * 8 * hmi_; break;
      case 0x0E: Shift(1); break;
      case 0x0F: Shift(0); break;
      default:
        // Control codes without a case of their own are dropped.
        if (byte >= 0x20) PrintCharacter(static_cast<uint8_t>(byte));
        break;
    }
  }
  return true;
}

void PclEmulation::CarriageReturn() { x_ = leftMargin_; }

void PclEmulation::LineFeed() {
  y_ += vmi_;
  // On an 11 inch sheet at 6 lines to the inch, baseline 60 lies near 10.46 inches and baseline 61
  // at 10.625, past the text bottom of 10.5, so the 61st line goes to a new page.
  if (perforationSkip_ && y_ > TextBottom()) NewPage();
}

// Ends the raster first so that its rows stay on this page. x_ is kept, so a form feed alone moves
// down without returning to the left margin.
void PclEmulation::NewPage() {
  EndRaster();
  pageDone_ = true;
  y_ = topMargin_ + vmi_ * 3 / 4;
}

void PclEmulation::Shift(size_t font) {
  // Choosing the font already in use must not undo a character spacing set by its own command.
  if (active_ == font) return;
  active_ = font;
  // A fixed font brings its pitch as the spacing; a proportional one leaves hmi_ alone, as its
  // advances come from character widths.
  if (!fonts_[font].proportional) hmi_ = ToUnits(1.0, fonts_[font].pitch);
}

void PclEmulation::PrintCharacter(uint8_t byte) {
  const FontChoice& font = fonts_[active_];
  const char32_t character = ToUnicode(font.table, byte);
  // Bytes 0x7F to 0x9F are control codes in these two tables; they print nothing and do not move
  // the cursor.
  if (byte >= 0x7F && byte < 0xA0 && (font.table == CharacterTable::Iso8859_2 || font.table == CharacterTable::Iso8859_1)) return;
  TextRun style;
  style.family = font.proportional ? FontFamily::Proportional : FontFamily::Fixed;
  style.pitch = font.pitch;
  // A fixed font's height follows from its pitch, with letters 0.6 em wide: pitch 10 gives 12
  // points, pitch 12 gives 10.
  style.heightPoints = font.proportional ? font.height : 120.0 / font.pitch;
  style.bold = font.bold;
  style.italic = font.italic;
  style.underline = underline_;
  // Widths are in thousandths of an em: 500 at 12 points is 6000 / 72000, or 1/12 inch.
  const int32_t advance =
      font.proportional ? ToUnits(FamilyWidth(FontFamily::Proportional, character) * font.height, 72000.0) : hmi_;
  // Half a character of slack keeps rounding from pushing the last column over. At the left margin
  // there is no wrap, since a character too wide for the line would fit no better on the next.
  if (wrap_ && x_ > leftMargin_ && x_ + advance > rightMargin_ + hmi_ / 2) {
    CarriageReturn();
    LineFeed();
    // The line feed may have ended the page; the character then belongs to the next one and waits
    // in pending_.
    if (pageDone_) {
      pending_ = byte;
      return;
    }
  }
  style.y = registrationY_ + y_;
  // Past the right margin nothing is drawn, yet the cursor still advances below.
  if (x_ + advance <= rightMargin_ + hmi_ / 2) {
    page_->AddCharacter(style, character, logicalLeft_ + registrationX_ + x_, advance);
    pageMarked_ = true;
  }
  x_ += advance;
}

bool PclEmulation::Escape(ByteStream& in) {
  const int first = in.Get();
  if (first < 0) return false;
  if (first == 'E') {
    // Needed even on a blank page, because Reset does not end an active raster.
    EndRaster();
    if (pageMarked_ || !page_->Empty()) NewPage();
    Reset();
    return true;
  }
  if (first == '9') {
    leftMargin_ = 0;
    rightMargin_ = page_->Width() - 2 * logicalLeft_;
    return true;
  }
  if (first == '=') {
    // Half a line down, with no check for the end of the page.
    y_ += vmi_ / 2;
    return true;
  }
  if (first == '%') {
    Universal(in);
    return true;
  }
  if (first < 0x21 || first > 0x2F) return true;  // two-character command we do not draw
  Command command;
  command.prefix = static_cast<char>(first);
  int next = in.Peek();
  // The group character is optional: ESC ( 10 U has none, and Font knows a symbol set by its group
  // of 0.
  if (next >= 0x60 && next <= 0x7E) command.group = static_cast<char>(in.Get());
  // A lower-case final letter keeps prefix and group for a further command: ESC & l 1 o 2 E is run
  // as &l1O and then &l2E. A letter from 0x40 to 0x5E ends the sequence.
  for (;;) {
    double value = 0;
    bool sign = false;
    bool negative = false;
    next = in.Peek();
    if (next == '+' || next == '-') {
      // A plus is recorded as well as a minus, since a signed cursor value is a relative move.
      sign = true;
      negative = next == '-';
      in.Get();
    }
    while ((next = in.Peek()) >= '0' && next <= '9') {
      // The cap keeps a long string of digits within what the later integer conversions can hold.
      value = std::min(value * 10 + (next - '0'), 1e9);
      in.Get();
    }
    if (in.Peek() == '.') {
      in.Get();
      double scale = 0.1;
      while ((next = in.Peek()) >= '0' && next <= '9') {
        value += (next - '0') * scale;
        scale /= 10;
        in.Get();
      }
    }
    const int letter = in.Get();
    if (letter < 0x40 || letter > 0x7E) return true;  // not a command: dropped
    command.value = negative ? -value : value;
    command.sign = sign;
    command.letter = static_cast<char>(std::toupper(letter));
    Dispatch(in, command);
    if (letter >= 0x40 && letter <= 0x5E) return true;
  }
}

void PclEmulation::Dispatch(ByteStream& in, const Command& command) {
  // The whole-number form drops fractions; commands that accept them, such as decipoints, read
  // command.value instead.
  const auto value = static_cast<int64_t>(std::clamp(command.value, -1e9, 1e9));
  const auto is = [&](char prefix, char group, char letter) {
    return command.prefix == prefix && command.group == group && command.letter == letter;
  };
  // Data is taken from the stream whether or not the command is known, or its bytes would be
  // printed as text. Of a 2 MiB block the first half is kept and the rest skipped.
  if (command.letter == 'W' || is('&', 'p', 'X')) {
    const auto length = static_cast<uint64_t>(std::max<int64_t>(value, 0));
    in.Read(static_cast<size_t>(std::min<uint64_t>(length, kMaxDataBlock)), data_);
    if (length > kMaxDataBlock) in.Skip(length - kMaxDataBlock);
    if (is('*', 'b', 'W')) {
      RasterRow(data_);
    } else if (is('&', 'p', 'X')) {
      // These bytes bypass ReadPage's switch, so 0x1B is treated as a character and starts no
      // command.
      for (uint8_t byte : data_) PrintCharacter(byte);
    }
    return;
  }
  if (command.prefix == '*' && (command.group == 'r' || command.group == 'b' || command.group == 't')) {
    Raster(in, command);
    return;
  }
  if (command.prefix == '(' || command.prefix == ')') {
    const size_t font = command.prefix == '(' ? 0 : 1;
    Font(command, fonts_[font]);
    // A pitch chosen for the font in use sets the spacing of what follows.
    if (font == active_ && command.group == 's' && command.letter == 'H' && command.value > 0 && command.value <= 1000)
      hmi_ = ToUnits(1.0, command.value);
    return;
  }
  // A and B count in the current unit of measure, H and V in decipoints: 300 at 300 units to the
  // inch equals 720 decipoints.
  if (is('*', 'c', 'A')) rectangleWidth_ = ToUnits(value, unitsPerInch_);
  else if (is('*', 'c', 'B')) rectangleHeight_ = ToUnits(value, unitsPerInch_);
  else if (is('*', 'c', 'H')) rectangleWidth_ = Decipoints(command.value);
  else if (is('*', 'c', 'V')) rectangleHeight_ = Decipoints(command.value);
  else if (is('*', 'c', 'G')) patternId_ = static_cast<int>(std::clamp<int64_t>(value, 0, 1000));
  else if (is('*', 'c', 'P')) Rectangle(static_cast<int>(std::clamp<int64_t>(value, 0, 5)));
  else if (is('&', 'l', 'A')) {
    const Paper paper = PaperByCode(static_cast<int>(std::clamp<int64_t>(value, 0, 1000)), Paper{"", physicalWidth_, physicalHeight_});
    // A page with nothing on it is used for the new paper instead of being sent out blank.
    if (pageMarked_) NewPage();
    physicalWidth_ = paper.width;
    physicalHeight_ = paper.height;
    ApplyOrientation();
  } else if (is('&', 'l', 'O')) {
    if (value < 0 || value > 3) return;
    if (pageMarked_) NewPage();
    orientation_ = static_cast<int>(value);
    ApplyOrientation();
  } else if (is('&', 'l', 'E')) {
    // The margin is given in lines, so 3 lines at 6 to the inch make 0.5 inch. The text length is
    // then worked out anew, leaving half an inch at the foot.
    topMargin_ = static_cast<int32_t>(std::clamp<int64_t>(value * vmi_, 0, page_->Height()));
    textLength_ = std::max(vmi_, page_->Height() - topMargin_ - kUnitsPerInch / 2);
  } else if (is('&', 'l', 'F')) {
    textLength_ = static_cast<int32_t>(std::clamp<int64_t>(value * vmi_, vmi_, page_->Height()));
  } else if (is('&', 'l', 'L')) perforationSkip_ = value == 1;
  else if (is('&', 'l', 'D')) {
    // D gives lines to the inch, while C below gives the line height in 1/48 inch: 8 lines to the
    // inch equals a C value of 6.
    if (value > 0 && value <= 48) vmi_ = static_cast<int32_t>(kUnitsPerInch / value);
  } else if (is('&', 'l', 'C')) {
    if (command.value >= 0) vmi_ = ToUnits(std::min(command.value, 4800.0), 48.0);
  } else if (is('&', 'k', 'H')) {
    if (command.value >= 0) hmi_ = ToUnits(std::min(command.value, 12000.0), 120.0);
  } else if (is('&', 's', 'C')) wrap_ = value == 0;
  else if (is('&', 'k', 'G')) lineTermination_ = static_cast<int>(value & 3);
  else if (is('&', 'a', 'L')) leftMargin_ = static_cast<int32_t>(std::clamp<int64_t>(value * hmi_, 0, rightMargin_));
  else if (is('&', 'a', 'M')) rightMargin_ = static_cast<int32_t>(std::clamp<int64_t>((value + 1) * hmi_, leftMargin_, page_->Width()));
  else if (is('&', 'l', 'U')) registrationX_ = Decipoints(std::clamp(command.value, -7200.0, 7200.0));
  else if (is('&', 'l', 'Z')) registrationY_ = Decipoints(std::clamp(command.value, -7200.0, 7200.0));
  else if (is('&', 'u', 'D')) {
    if (value >= 96 && value <= 7200) unitsPerInch_ = static_cast<int>(value);
  } else if (is('&', 'd', 'D')) underline_ = true;
  else if (is('&', 'd', '@')) underline_ = false;
  else if (is('&', 'f', 'S')) {
    // 0 pushes the cursor and 1 pops it; a push on a full stack and a pop from an empty one do
    // nothing.
    if (value == 0 && pushed_.size() < kMaxPushed) pushed_.emplace_back(x_, y_);
    if (value == 1 && !pushed_.empty()) {
      std::tie(x_, y_) = pushed_.back();
      pushed_.pop_back();
    }
  } else {
    Cursor(command);
  }
}

void PclEmulation::Cursor(const Command& command) {
  const auto is = [&](char prefix, char group, char letter) {
    return command.prefix == prefix && command.group == group && command.letter == letter;
  };
  // The written sign decides, not the value: +0 leaves the coordinate alone, a bare 0 goes to the
  // origin. The result is held between 0 and kMaxPageUnits.
  const auto place = [&](int32_t& coordinate, int32_t units, int32_t origin) {
    const int64_t target = command.sign ? int64_t{coordinate} + units : int64_t{origin} + units;
    coordinate = static_cast<int32_t>(std::clamp<int64_t>(target, 0, kMaxPageUnits));
  };
  const double value = std::clamp(command.value, -1e7, 1e7);
  // The product with hmi_ is already in page units, so kUnitsPerInch to the inch leaves its scale
  // unchanged.
  if (is('&', 'a', 'C')) place(x_, ToUnits(static_cast<int64_t>(value * hmi_), kUnitsPerInch), 0);
  else if (is('&', 'a', 'H')) place(x_, Decipoints(value), 0);
  else if (is('*', 'p', 'X')) place(x_, ToUnits(value, unitsPerInch_), 0);
  else if (is('&', 'a', 'R')) {
    // Row 0 is the first baseline, so row 5 at 6 lines to the inch lies 5/6 inch below it. The
    // other vertical moves count from the top margin itself.
    place(y_, ToUnits(static_cast<int64_t>(value * vmi_), kUnitsPerInch), topMargin_ + vmi_ * 3 / 4);
  } else if (is('&', 'a', 'V')) place(y_, Decipoints(value), topMargin_);
  else if (is('*', 'p', 'Y')) place(y_, ToUnits(value, unitsPerInch_), topMargin_);
}

void PclEmulation::Font(const Command& command, FontChoice& font) {
  if (command.group == 0) {
    // A symbol set's number and letter are folded into one id: 10U is 10 * 32 + 21 = 341.
    const auto id = static_cast<int>(std::clamp(command.value, 0.0, 10000.0)) * 32 + (command.letter - 64);
    switch (id) {
      case 10 * 32 + ('U' - 64): font.table = CharacterTable::Pc437; break;
      case 12 * 32 + ('U' - 64): font.table = CharacterTable::Pc850; break;
      case 17 * 32 + ('U' - 64): font.table = CharacterTable::Pc852; break;
      case 2 * 32 + ('N' - 64): font.table = CharacterTable::Iso8859_2; break;
      case 9 * 32 + ('E' - 64): font.table = CharacterTable::Windows1250; break;
      case 0 * 32 + ('N' - 64): case 19 * 32 + ('U' - 64): font.table = CharacterTable::Iso8859_1; break;
      default: NoteOnce("a symbol set that is not known was shown as ISO 8859-1"); font.table = CharacterTable::Iso8859_1; break;
    }
    return;
  }
  if (command.group != 's') return;
  const double value = command.value;
  switch (command.letter) {
    case 'P': font.proportional = value == 1; break;
    // A zero pitch is refused because PrintCharacter and Shift divide by it; the old value stays.
    case 'H': if (value > 0 && value <= 1000) font.pitch = value; break;
    case 'V': if (value > 0 && value <= 999) font.height = value; break;
    case 'S': font.italic = (static_cast<int>(value) & 3) != 0; break;
    case 'B': font.bold = value >= 3; break;
    default: break;
  }
}

// Fills from the cursor to the right and down without moving it. Patterns other than 1, 2 and 3
// stay black.
void PclEmulation::Rectangle(int pattern) {
  Fill fill{logicalLeft_ + registrationX_ + x_, registrationY_ + y_, rectangleWidth_, rectangleHeight_, 0};
  if (pattern == 1) {
    fill.color = 0xFFFFFF;
  } else if (pattern == 2 || pattern == 3) {
    // Shading as the grey of its percentage; a cross-hatch as mid grey.
    const int percent = pattern == 2 ? std::clamp(patternId_, 0, 100) : 50;
    // 25 percent gives 255 * 75 / 100 = 191 in all three channels, a light grey.
    const auto level = static_cast<uint32_t>(255 * (100 - percent) / 100);
    fill.color = level << 16 | level << 8 | level;
  }
  pageMarked_ = true;
  page_->AddFill(fill);
}

void PclEmulation::Raster(ByteStream& in, const Command& command) {
  (void)in;
  const auto value = static_cast<int64_t>(std::clamp(command.value, -1e9, 1e9));
  const auto is = [&](char group, char letter) { return command.group == group && command.letter == letter; };
  if (is('t', 'R')) {
    // Resolution, width and height are fixed while a raster runs, because seed_ and the open
    // bitmap were sized from them.
    if (!rasterActive_ && value >= 75 && value <= 1200) rasterDpi_ = static_cast<int>(value);
  } else if (is('r', 'A')) {
    StartRaster(static_cast<int>(value));
  } else if (is('r', 'S')) {
    if (!rasterActive_) rasterWidth_ = static_cast<int32_t>(std::clamp<int64_t>(value, 0, kMaxPageUnits));
  } else if (is('r', 'T')) {
    if (!rasterActive_) rasterHeight_ = static_cast<int32_t>(std::clamp<int64_t>(value, 0, kMaxPageUnits));
  } else if (is('r', 'B') || is('r', 'C')) {
    EndRaster();
  } else if (is('b', 'M')) {
    compression_ = static_cast<int>(std::clamp<int64_t>(value, 0, 1000));
  } else if (is('b', 'Y')) {
    if (!rasterActive_) StartRaster(0);
    // A bitmap holds adjoining rows, so the gap closes it, and the next row opens another at the
    // new y_. At 300 dpi, 150 rows move down half an inch. The seed row is cleared, so a following
    // delta row starts from white.
    FlushBitmap();
    std::fill(seed_.begin(), seed_.end(), 0);
    const int64_t rows = std::clamp<int64_t>(value, 0, kMaxPageUnits);
    rasterRows_ = static_cast<int32_t>(std::min<int64_t>(rasterRows_ + rows, kMaxPageUnits));
    y_ = static_cast<int32_t>(std::min<int64_t>(int64_t{y_} + ToUnits(rows, rasterDpi_), kMaxPageUnits));
  }
}

void PclEmulation::StartRaster(int mode) {
  if (rasterActive_) return;
  rasterActive_ = true;
  // Mode 1 starts at the cursor, other modes at the logical left edge.
  rasterLeft_ = mode == 1 ? x_ : 0;
  rasterRows_ = 0;
  // Counts the columns up to the sheet's right edge: on Letter, 8.25 inches at 300 dpi are 2475
  // columns, or 310 bytes a row.
  const int32_t available = static_cast<int32_t>(
      std::max<int64_t>(0, (int64_t{page_->Width()} - logicalLeft_ - registrationX_ - rasterLeft_) * rasterDpi_ / kUnitsPerInch));
  const int32_t width = std::min(rasterWidth_.value_or(available), std::max(available, 1));
  if (rasterWidth_ && *rasterWidth_ > available) page_->Note("a raster beyond the page was cut");
  // At least one column, so that seed_ is not empty.
  rasterColumns_ = std::max(width, 1);
  seed_.assign((static_cast<size_t>(rasterColumns_) + 7) / 8, 0);
  block_.reset();
}

// Does nothing without an active raster, so NewPage and the reset command may both call it.
void PclEmulation::EndRaster() {
  if (!rasterActive_) return;
  FlushBitmap();
  rasterActive_ = false;
}

void PclEmulation::FlushBitmap() {
  if (block_ == nullptr) return;
  page_->AddBitmap(std::move(*block_));
  block_.reset();
}

void PclEmulation::RasterRow(std::span<const uint8_t> data) {
  // Row data without a start command begins a raster at the logical left edge.
  if (!rasterActive_) StartRaster(0);
  if (compression_ == 5) return AdaptiveRows(data);
  if (rasterHeight_ && rasterRows_ >= *rasterHeight_) return;
  DecodeRow(compression_, data);
  AppendSeedRow();
}

// seed_ is both the previous row and the result. Methods 3 and 9 change the previous row in place,
// so it must not be cleared for them; the others build the row from white.
void PclEmulation::DecodeRow(int method, std::span<const uint8_t> data) {
  switch (method) {
    case 0: {
      // A short row is filled up with white and a long one cut at the raster's width.
      const size_t count = std::min(data.size(), seed_.size());
      std::copy_n(data.begin(), count, seed_.begin());
      std::fill(seed_.begin() + static_cast<std::ptrdiff_t>(count), seed_.end(), 0);
      break;
    }
    case 1: std::fill(seed_.begin(), seed_.end(), 0); DecodeRunLength(data, seed_); break;
    case 2: std::fill(seed_.begin(), seed_.end(), 0); DecodePackBits(data, seed_); break;
    case 3: DecodeDeltaRow(data, seed_); break;
    case 9: DecodeReplacementDelta(data, seed_); break;
    default:
      NoteOnce("raster rows in PCL compression method " + std::to_string(method) + " are not shown");
      // A blank row stands in, so the rows after it keep their height on the page.
      std::fill(seed_.begin(), seed_.end(), 0);
      break;
  }
}

// Method 5: one block of many rows, each entry a command byte and a 16-bit
// count (big-endian): rows in methods 0 to 3 of that many bytes, or that
// many empty rows (4) or copies of the last row (5).
void PclEmulation::AdaptiveRows(std::span<const uint8_t> data) {
  for (size_t at = 0; at + 3 <= data.size();) {
    const int command = data[at];
    const size_t count = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
    at += 3;
    if (command == 4 || command == 5) {
      if (command == 4) std::fill(seed_.begin(), seed_.end(), 0);
      for (size_t i = 0; i < count; ++i) {
        if (!AppendSeedRow()) return;
      }
    } else if (command <= 3) {
      // A count that runs past the block is cut to the bytes there are; adding the full count to
      // at then ends the loop.
      DecodeRow(command, data.subspan(at, std::min(count, data.size() - at)));
      at += count;
      if (!AppendSeedRow()) return;
    } else {
      NoteOnce("raster rows in PCL compression method 5 with an entry of type " + std::to_string(command) +
               " are not shown");
      // What the count of an unknown type measures is not known, so the next entry cannot be
      // found.
      return;
    }
  }
}

// Adds seed_ to the open bitmap and moves y_ below it. False means that the row was not taken, and
// AdaptiveRows then gives up the rest of its block.
bool PclEmulation::AppendSeedRow() {
  // Checked here too, since one adaptive block can pass the height in the middle.
  if (rasterHeight_ && rasterRows_ >= *rasterHeight_) return false;
  const int32_t top = registrationY_ + y_;
  if (top >= page_->Height()) {
    page_->Note("a raster beyond the page was cut");
    return false;
  }
  if (block_ == nullptr) {
    block_ = std::make_unique<Bitmap>();
    block_->x = logicalLeft_ + registrationX_ + rasterLeft_;
    block_->y = top;
    block_->dpiX = block_->dpiY = rasterDpi_;
    block_->width = rasterColumns_;
  }
  if (static_cast<int64_t>(block_->bits.size() + seed_.size()) > kMaxPageBitmapBytes) {
    page_->Note("bitmaps beyond the page's limit of memory were cut");
    return false;
  }
  block_->bits.insert(block_->bits.end(), seed_.begin(), seed_.end());
  ++block_->height;
  ++rasterRows_;
  // Worked out from the bitmap's top and full height, not added up row by row, so that rounding
  // does not pile up over many rows.
  y_ = static_cast<int32_t>(std::min<int64_t>(int64_t{block_->y} - registrationY_ + ToUnits(int64_t{block_->height}, rasterDpi_), kMaxPageUnits));
  pageMarked_ = true;
  return true;
}

void PclEmulation::Universal(ByteStream& in) {
  // ESC % -12345X, the universal exit, then PJL lines until the language starts.
  int byte = in.Peek();
  if (byte != '-') {
    // ESC % # A / B: HP-GL/2, skipped up to its return to PCL.
    while ((byte = in.Get()) >= 0 && byte != 'A' && byte != 'B') {}
    // A returns to PCL and leaves nothing to skip; B opens a section that is passed over until ESC
    // % and its closing A or B.
    if (byte == 'B') {
      NoteOnce("HP-GL/2 is not shown as pages");
      int previous = 0;
      while ((byte = in.Get()) >= 0) {
        if (previous == kEsc && byte == '%') {
          while ((byte = in.Get()) >= 0 && byte != 'A' && byte != 'B') {}
          break;
        }
        previous = byte;
      }
    }
    return;
  }
  while ((byte = in.Get()) >= 0 && byte != 'X') {}
  JobLanguage(in);
}

// Reads the PJL lines after a universal exit. For PCL, or when no language is named, it returns
// and ReadPage goes on; a section in another language is skipped and the loop starts over at the
// next exit.
void PclEmulation::JobLanguage(ByteStream& in) {
  static constexpr char kExit[] = "\x1b%-12345X";
  for (;;) {
    std::string line;
    std::string language = "PCL";
    int byte = 0;
    // A byte that cannot begin a PJL line is left in the stream as the first of the job's data.
    while (in.Peek() == '@' || in.Peek() == '\r' || in.Peek() == '\n') {
      line.clear();
      while ((byte = in.Get()) >= 0 && byte != '\n') {
        // Upper case makes the comparison below blind to case; characters past 200 are read but
        // not kept.
        if (line.size() < 200) line.push_back(static_cast<char>(std::toupper(byte)));
      }
      const auto enter = line.find("ENTER LANGUAGE");
      if (enter == std::string::npos) continue;
      const auto equals = line.find('=', enter);
      language.clear();
      for (size_t i = equals == std::string::npos ? line.size() : equals + 1; i < line.size(); ++i) {
        // Blanks and the trailing carriage return fall away, so "= PCLXL" gives "PCLXL".
        if (std::isalnum(static_cast<unsigned char>(line[i]))) language.push_back(line[i]);
      }
      break;
    }
    if (language == "PCL" || language == "PCL5") return;
    const std::string name = language == "POSTSCRIPT" ? "PostScript" : language == "PCLXL" ? "PCL XL" : language;
    NoteOnce(name + " is not shown as pages");
    // The section ends at the next universal exit.
    size_t matched = 0;
    while (matched < 9 && (byte = in.Get()) >= 0) {
      // The nine bytes of kExit hold ESC at the start only, so after a mismatch the match resumes
      // at 1 for an ESC and at 0 otherwise.
      matched = byte == kExit[matched] ? matched + 1 : (byte == kEsc ? 1 : 0);
    }
    // The input ended inside the skipped section.
    if (matched < 9) return;
  }
}

}  // namespace orvel::render
