/*
 * Turns an ESC/P job into pages. Each ReadPage call takes bytes until NewPage sets pageDone_:
 * printable bytes go to PrintCharacter, control bytes move the print position, and ESC leads to
 * Escape, which hands longer commands to Extended and the image readers. Position, style, margins
 * and tabs are members, so they last from one page to the next. Parameters must be consumed even
 * for commands that show nothing, or they would be printed as text. data_ is scratch space that
 * Extended and the image readers overwrite.
 */
#include "render/EscpEmulation.h"

#include "render/FontMetrics.h"
#include "render/RasterDecode.h"

#include <algorithm>

namespace orvel::render {

namespace {

constexpr int kEsc = 0x1B;
// A character's baseline lies this far below the print position (its top).
constexpr int32_t kBaseline = kUnitsPerInch / 9;
constexpr double kLetterPoints = 10.5;

// The end of the job reads as 0, so a missing parameter counts as 0 and the loops that wait for a
// closing NUL stop there too.
int Byte(ByteStream& in) { return std::max(in.Get(), 0); }
int Word(ByteStream& in) {
  // The low byte is read in a statement of its own, because the operands of | may be evaluated in
  // either order.
  const int low = Byte(in);
  return low | Byte(in) << 8;
}
// ESC/P's switches take 0/1 or the digits '0'/'1'.
bool Switch(int value) { return (value & 1) != 0; }

// Horizontal dots per inch of a bit image mode; 0 marks a mode that is not known, which BitImage
// skips.
int BitImageDpi(int mode) {
  switch (mode) {
    case 0: case 32: return 60;
    case 1: case 2: case 33: return 120;
    case 3: return 240;
    case 4: return 80;
    case 5: return 72;
    case 6: case 38: return 90;
    case 7: return 144;
    case 39: return 180;
    case 40: case 71: case 72: case 73: return 360;
    default: return 0;
  }
}

// Colours as 0xRRGGBB; 0 and numbers not listed give black.
uint32_t EscpColor(int n) {
  switch (n) {
    case 1: return 0xFF00FF;
    case 2: return 0x00FFFF;
    case 3: return 0x8000FF;
    case 4: return 0xFFFF00;
    case 5: return 0xFF0000;
    case 6: return 0x00FF00;
    default: return 0;
  }
}

// ESC R: the characters each national set prints for # $ @ [ \ ] ^ ` { | } ~.
constexpr char kInternationalPlaces[] = "#$@[\\]^`{|}~";
// Each string holds twelve characters in the order of kInternationalPlaces, as National uses one
// index for both. A shorter string would be read past its end.
const char32_t* InternationalSet(int n) {
  switch (n) {
    case 1: return U"#$\u00e0\u00b0\u00e7\u00a7^`\u00e9\u00f9\u00e8\u00a8";           // France
    case 2: return U"#$\u00a7\u00c4\u00d6\u00dc^`\u00e4\u00f6\u00fc\u00df";           // Germany
    case 3: return U"\u00a3$@[\\]^`{|}~";                                  // United Kingdom
    case 4: return U"#$@\u00c6\u00d8\u00c5^`\u00e6\u00f8\u00e5~";                 // Denmark I
    case 5: return U"#\u00a4\u00c9\u00c4\u00d6\u00c5\u00dc\u00e9\u00e4\u00f6\u00e5\u00fc";     // Sweden
    case 6: return U"#$@\u00b0\\\u00e9^\u00f9\u00e0\u00f2\u00e8\u00ec";                // Italy
    case 7: return U"\u20a7$@\u00a1\u00d1\u00bf^`\u00a8\u00f1}~";                // Spain I
    case 8: return U"#$@[\u00a5]^`{|}~";                                 // Japan
    case 9: return U"#\u00a4\u00c9\u00c6\u00d8\u00c5\u00dc\u00e9\u00e6\u00f8\u00e5\u00fc";     // Norway
    case 10: return U"#$\u00c9\u00c6\u00d8\u00c5\u00dc\u00e9\u00e6\u00f8\u00e5\u00fc";     // Denmark II
    case 11: return U"#$\u00e1\u00a1\u00d1\u00bf\u00e9`\u00ed\u00f1\u00f3\u00fa";       // Spain II
    case 12: return U"#$\u00e1\u00a1\u00d1\u00bf\u00e9\u00fc\u00ed\u00f1\u00f3\u00fa";     // Latin America
    case 13: return U"#$@[\u20a9]^`{|}~";                                // Korea
    case 64: return U"#$\u00a7\u00b0'\"\u00b6`\u00a9\u00ae\u2020\u2122";          // Legal
    default: return nullptr;  // USA, and sets not known
  }
}

// Replaces the character when its byte is one of the twelve places. With set 2, '[' is at index 3
// and becomes U+00C4. Bytes from 0x80 up keep what the character table gave.
char32_t National(int set, uint8_t byte, char32_t character) {
  const char32_t* letters = InternationalSet(set);
  if (letters == nullptr || byte >= 0x80) return character;
  for (size_t i = 0; kInternationalPlaces[i] != 0; ++i) {
    if (static_cast<uint8_t>(kInternationalPlaces[i]) == byte) return letters[i];
  }
  return character;
}

// Finds the table for the two registration numbers of ESC ( t. The caller passes the slot's
// present table as fallback, so an unknown pair changes nothing.
CharacterTable TableByRegistration(int d2, int d3, CharacterTable fallback) {
  if (d2 == 1 && d3 == 0) return CharacterTable::Pc437;
  if (d2 == 3 && d3 == 0) return CharacterTable::Pc850;
  if (d2 == 10 && d3 == 0) return CharacterTable::Pc852;
  if (d2 == 127 && d3 == 2) return CharacterTable::Iso8859_2;
  if ((d2 == 29 && d3 == 16) || (d2 == 127 && d3 == 1)) return CharacterTable::Iso8859_1;
  return fallback;
}

}  // namespace

// Reset leaves the page length and the print position alone, so both are set here: the length
// before the call, the position after it, when the left margin is known.
EscpEmulation::EscpEmulation(const EmulationOptions& options) : options_(options) {
  pageLength_ = options.paper.height;
  Reset();
  x_ = leftMargin_;
  y_ = topMargin_;
}

void EscpEmulation::Reset() {
  cpi_ = 10;
  condensed_ = proportional_ = doubleWidth_ = lineDoubleWidth_ = doubleHeight_ = false;
  bold_ = doubleStrike_ = italic_ = underline_ = false;
  script_ = ScriptShift::None;
  color_ = 0;
  lineSpacing_ = kUnitsPerInch / 6;
  leftMargin_ = 0;
  rightMargin_ = options_.paper.width;
  unit_ = kUnitsPerInch / 360;
  unitSet_ = false;
  skipPerforation_ = 0;
  bottomMargin_ = 0;
  // Stops stand at every eighth column: 8, 16, 24 and so on. They are kept as columns and turned
  // into page units when a tab is met.
  for (size_t i = 0; i < tabs_.size(); ++i) tabs_[i] = static_cast<int>(8 * (i + 1));
  verticalTabs_.fill(0);
  characterSpace_ = 0;
  international_ = 0;
  // With the two lines below, slots 0 to 2 hold the options' table and slot 3 holds Pc437.
  tableSlots_ = {options_.table, CharacterTable::Pc437, options_.table, CharacterTable::Pc437};
  tableSlots_[0] = options_.table;
  tableSlots_[1] = options_.table;
  tableSlot_ = 1;
}

bool EscpEmulation::ReadPage(ByteStream& in, PageBuilder& page) {
  page_ = &page;
  page.Resize(options_.paper.width, pageLength_);
  pageDone_ = false;
  // A character that found no room on the last page is printed first. The position is at the left
  // margin then, so PrintCharacter cannot wrap it and set pending_ again.
  if (pending_ >= 0) {
    const auto byte = static_cast<uint8_t>(pending_);
    pending_ = -1;
    PrintCharacter(byte);
  }
  while (!pageDone_) {
    const int byte = in.Get();
    // The last page needs no form feed to count, but an empty one is not reported: a job that ends
    // in a form feed gives no extra blank page.
    if (byte < 0) return !page.Empty();
    switch (byte) {
      case kEsc: Escape(in); break;
      case '\r': x_ = leftMargin_; break;
      case '\n': LineFeed(lineSpacing_); break;
      case 0x0B: VerticalTab(); break;
      case '\f': NewPage(); break;
      case '\b': x_ = std::max(leftMargin_, x_ - CharacterAdvance(' ')); break;
      case '\t': {
        // Stops are measured from the left margin in columns of the present pitch. A 0 ends the
        // list, and with no stop further right the tab does nothing.
        const int32_t column = ColumnWidth();
        for (int tab : tabs_) {
          if (tab == 0) break;
          const int32_t stop = leftMargin_ + tab * column;
          if (stop > x_) {
            x_ = stop;
            break;
          }
        }
        break;
      }
      case 0x0E: lineDoubleWidth_ = true; break;
      case 0x14: lineDoubleWidth_ = false; break;
      case 0x0F: condensed_ = true; break;
      case 0x12: condensed_ = false; break;
      default:
        if (byte >= 0x20) PrintCharacter(static_cast<uint8_t>(byte));
        break;
    }
  }
  return true;
}

// Condensed print turns 10 characters an inch into 120/7, about 17.1, and 12 into 20; at 15 it has
// no effect.
int32_t EscpEmulation::ColumnWidth() const {
  if (condensed_ && cpi_ == 10) return kUnitsPerInch * 7 / 120;
  if (condensed_ && cpi_ == 12) return kUnitsPerInch / 20;
  return kUnitsPerInch / cpi_;
}

int32_t EscpEmulation::CharacterAdvance(char32_t character) const {
  int32_t advance = proportional_ ? ToUnits(FamilyWidth(FontFamily::Proportional, character) * 12.0, 72000.0) : ColumnWidth();
  // The extra space is added before the doubling, so double width doubles it as well. At 10 cpi
  // without extra space a double-width character takes 1/5 inch.
  advance += characterSpace_;
  if (doubleWidth_ || lineDoubleWidth_) advance *= 2;
  return advance;
}

void EscpEmulation::PrintCharacter(uint8_t byte) {
  const CharacterTable table = tableSlots_[static_cast<size_t>(tableSlot_)];
  if (byte == 0x7F) return;
  // In the ISO 8859 tables 0x80 to 0x9F are control codes without a glyph; the PC tables have
  // letters there.
  if (byte >= 0x80 && byte < 0xA0 && (table == CharacterTable::Iso8859_2 || table == CharacterTable::Iso8859_1)) return;
  const char32_t character = National(international_, byte, ToUnicode(table, byte));
  const int32_t advance = CharacterAdvance(character);
  if (x_ > leftMargin_ && x_ + advance > rightMargin_) {
    // Past the right margin the line goes on below, as the printer does; a
    // character wider than the line is printed at its start rather than
    // moved on again and again.
    LineFeed(lineSpacing_);
    if (pageDone_) {
      pending_ = byte;  // the character opens the next page
      return;
    }
  }
  TextRun style;
  style.family = proportional_ ? FontFamily::Proportional : FontFamily::Fixed;
  style.pitch = static_cast<double>(kUnitsPerInch) / ColumnWidth();
  style.heightPoints = kLetterPoints;
  // Double strike has no look of its own and is shown as bold.
  style.bold = bold_ || doubleStrike_;
  // Slot 0 acts as the italic table: while ESC t selects it, text is slanted even when italic_ is
  // off.
  style.italic = italic_ || tableSlot_ == 0;
  style.underline = underline_;
  style.doubleWidth = doubleWidth_ || lineDoubleWidth_;
  style.doubleHeight = doubleHeight_;
  style.script = script_;
  style.color = color_;
  style.y = y_ + (doubleHeight_ ? 2 * kBaseline : kBaseline);
  // Raised and lowered characters are 10.5 * 2 / 3 = 7 points high. Super also moves the baseline
  // up to two thirds of its usual distance, while Sub stays on the normal baseline.
  if (script_ != ScriptShift::None) {
    style.heightPoints = kLetterPoints * 2 / 3;
    if (script_ == ScriptShift::Super) style.y = y_ + kBaseline * 2 / 3;
  }
  page_->AddCharacter(style, character, x_, advance);
  x_ += advance;
}

// Ends the line, and with it the double width that SO set for this line. MoveDown, by contrast,
// keeps the column.
void EscpEmulation::LineFeed(int32_t distance) {
  x_ = leftMargin_;
  lineDoubleWidth_ = false;
  y_ += distance;
  const int32_t bottom = pageLength_ - std::max(skipPerforation_, bottomMargin_);
  if (y_ > bottom - std::min(distance, kBaseline)) NewPage();
}

// The distance may be negative, which moves up but not above the page's top edge. Whatever goes
// past the end of the page is dropped, as NewPage puts the position at the top margin.
void EscpEmulation::MoveDown(int32_t distance) {
  y_ = std::clamp(y_ + distance, 0, kMaxPageUnits);
  if (y_ >= pageLength_) NewPage();
}

// Sets the flag and the position but touches no page: ReadPage sees pageDone_ after the current
// command and returns.
void EscpEmulation::NewPage() {
  pageDone_ = true;
  x_ = leftMargin_;
  y_ = topMargin_;
}

void EscpEmulation::SetLeftMargin(int columns) {
  // One column is kept free before the right margin. The inner max keeps the upper bound from
  // falling below 0, since std::clamp needs its bounds in order.
  leftMargin_ = std::clamp(columns * ColumnWidth(), 0, std::max(0, rightMargin_ - ColumnWidth()));
  x_ = std::max(x_, leftMargin_);
}

void EscpEmulation::SetRightMargin(int columns) {
  // At least one column stays between the margins, and the upper bound is raised to match when the
  // left margin is close to the paper's edge.
  rightMargin_ = std::clamp(columns * ColumnWidth(), leftMargin_ + ColumnWidth(), std::max(options_.paper.width, leftMargin_ + ColumnWidth()));
}

// Sets eight attributes at once, so a bit that is clear turns its attribute off. 41 = 1 + 8 + 32
// gives 12 cpi, bold and double width.
void EscpEmulation::MasterSelect(int bits) {
  cpi_ = (bits & 1) ? 12 : 10;
  proportional_ = (bits & 2) != 0;
  condensed_ = (bits & 4) != 0;
  bold_ = (bits & 8) != 0;
  doubleStrike_ = (bits & 16) != 0;
  doubleWidth_ = (bits & 32) != 0;
  italic_ = (bits & 64) != 0;
  underline_ = (bits & 128) != 0;
}

void EscpEmulation::Escape(ByteStream& in) {
  const int command = in.Get();
  switch (command) {
    case '@': Reset(); break;
    case 'E': bold_ = true; break;
    case 'F': bold_ = false; break;
    case 'G': doubleStrike_ = true; break;
    case 'H': doubleStrike_ = false; break;
    case '4': italic_ = true; break;
    case '5': italic_ = false; break;
    case '-': underline_ = Switch(Byte(in)); break;
    case 'W': doubleWidth_ = Switch(Byte(in)); break;
    case 'w': doubleHeight_ = Switch(Byte(in)); break;
    case 'S': script_ = Switch(Byte(in)) ? ScriptShift::Sub : ScriptShift::Super; break;
    case 'T': script_ = ScriptShift::None; break;
    case 'P': cpi_ = 10; proportional_ = false; break;
    case 'M': cpi_ = 12; proportional_ = false; break;
    case 'g': cpi_ = 15; proportional_ = false; break;
    case 'p': proportional_ = Switch(Byte(in)); break;
    case 0x0F: condensed_ = true; break;
    case 0x0E: lineDoubleWidth_ = true; break;
    case '!': MasterSelect(Byte(in)); break;
    case '0': lineSpacing_ = kUnitsPerInch / 8; break;
    case '1': lineSpacing_ = kUnitsPerInch * 7 / 72; break;
    case '2': lineSpacing_ = kUnitsPerInch / 6; break;
    case '3': lineSpacing_ = Byte(in) * PinStep(); break;
    case 'A': lineSpacing_ = Byte(in) * (pins24_ ? kUnitsPerInch / 60 : kUnitsPerInch / 72); break;
    case '+': pins24_ = true; lineSpacing_ = Byte(in) * kUnitsPerInch / 360; break;
    case 'J': MoveDown(Byte(in) * PinStep()); break;
    case 'j': y_ = std::max(0, y_ - Byte(in) * PinStep()); break;
    case 'C': {
      const int lines = Byte(in);
      // A count of 0 means that a second byte gives the length in inches. Otherwise lines are
      // converted at the spacing in force now: 66 lines of 1/6 inch make 11 inches, and a later
      // change of spacing does not alter them.
      pageLength_ = lines == 0 ? Byte(in) * kUnitsPerInch : lines * lineSpacing_;
      pageLength_ = std::clamp(pageLength_, kUnitsPerInch / 6, kMaxPageUnits);
      // A page that already has content keeps its size; the new length then applies from the next
      // ReadPage.
      if (page_ != nullptr && page_->Empty()) page_->Resize(options_.paper.width, pageLength_);
      break;
    }
    case 'N': skipPerforation_ = Byte(in) * lineSpacing_; break;
    case 'O': skipPerforation_ = 0; break;
    case 'l': SetLeftMargin(Byte(in)); break;
    case 'Q': SetRightMargin(Byte(in)); break;
    case '$': x_ = std::clamp(leftMargin_ + Word(in) * (unitSet_ ? unit_ : kUnitsPerInch / 60), 0, kMaxPageUnits); break;
    case '\\': {
      // The distance is a signed 16-bit number: F6h FFh is 0xFFF6, which is -10 and moves left,
      // though not past the left margin.
      const auto step = static_cast<int16_t>(Word(in));
      const int32_t unit = unitSet_ ? unit_ : pins24_ ? kUnitsPerInch / 180 : kUnitsPerInch / 120;
      x_ = std::clamp(x_ + step * unit, leftMargin_, kMaxPageUnits);
      break;
    }
    case 'D': {
      size_t i = 0;
      // When the list fills every slot, one more byte is still read, which takes the closing NUL.
      for (int column = Byte(in); column != 0 && i < tabs_.size(); column = Byte(in)) tabs_[i++] = column;
      // The 0 ends the list for the tab loop in ReadPage; ESC D NUL thus clears all stops.
      if (i < tabs_.size()) tabs_[i] = 0;
      break;
    }
    case 'B': SetVerticalTabs(in); break;
    case 'R': international_ = Byte(in); break;
    case ' ': characterSpace_ = Byte(in) * (pins24_ ? kUnitsPerInch / 180 : kUnitsPerInch / 120); break;
    // The mask accepts both the numbers 0 to 3 and the digits: '1' is 31h, and its low two bits
    // are 1.
    case 't': tableSlot_ = Byte(in) & 3; break;
    case 'r': color_ = EscpColor(Byte(in)); break;
    case 'K': BitImage(in, 0, Word(in)); break;
    case 'L': BitImage(in, 1, Word(in)); break;
    case 'Y': BitImage(in, 2, Word(in)); break;
    case 'Z': BitImage(in, 3, Word(in)); break;
    case '*': {
      // The mode is read before the call, as function arguments have no fixed order of evaluation
      // and Word must come second.
      const int mode = Byte(in);
      BitImage(in, mode, Word(in));
      break;
    }
    case '^': NinePinImage(in); break;
    case '.': Raster(in); break;
    case '(': Extended(in); break;
    case '&': {  // user-defined characters: skipped, printed as the table's
      Byte(in);
      const int first = Byte(in);
      const int last = Byte(in);
      for (int c = first; c <= last; ++c) {
        // On a 24-pin printer each character has three bytes ahead of its data, the middle one
        // being its width, then three bytes a column: 10 columns skip 30 bytes. On a 9-pin one
        // each takes 12 bytes.
        if (pins24_) {
          Byte(in);
          const int columns = Byte(in);
          Byte(in);
          in.Skip(static_cast<uint64_t>(columns) * 3);
        } else {
          in.Skip(12);
        }
      }
      break;
    }
    case 'e': case 'f': case 'c': case '?': Byte(in); Byte(in); break;
    case 'X': case ':': Byte(in); Byte(in); Byte(in); break;
    // Reads up to 16 stops and the closing NUL, 17 bytes at most.
    case 'b': Byte(in); for (int i = 0; i < 17 && Byte(in) != 0; ++i) {} break;
    case 'x': case 'k': case 'a': case 'U': case 'I': case 'i': case 'm': case 's': case '/':
    case '%': case 'q': case 'h': case '~': case 'y':
      Byte(in);
      break;
    default: break;  // commands without parameters that change nothing shown
  }
}

void EscpEmulation::Extended(ByteStream& in) {
  const int command = in.Get();
  const int length = Word(in);
  // The whole parameter block is taken before the command is looked at, so an unknown command is
  // passed over correctly. A block cut short by the job's end is filled with zeros.
  in.Read(static_cast<size_t>(length), data_);
  data_.resize(static_cast<size_t>(length), 0);
  const auto at = [&](size_t i) { return i < data_.size() ? data_[i] : 0; };
  const auto word = [&](size_t i) { return at(i) | at(i + 1) << 8; };
  switch (command) {
    case 'G': pins24_ = true; break;
    case 'U':
      pins24_ = true;
      if (at(0) != 0) {
        // The parameter counts in 1/3600 inch: 10 gives a unit of 1/360 inch. A 0 keeps the unit
        // as it was.
        unit_ = kUnitsPerInch * at(0) / 3600;
        unitSet_ = true;
      }
      break;
    case 'C':
      pins24_ = true;
      pageLength_ = std::clamp(word(0) * unit_, kUnitsPerInch / 6, kMaxPageUnits);
      if (page_->Empty()) page_->Resize(options_.paper.width, pageLength_);
      break;
    case 'c':
      pins24_ = true;
      topMargin_ = std::clamp(word(0) * unit_, 0, pageLength_);
      // The command gives the bottom margin from the top of the page, but it is stored as a
      // distance from the page's end, which LineFeed subtracts. On an 11 inch page, 3780 units of
      // 1/360 inch are 10.5 inches and leave 0.5.
      bottomMargin_ = std::clamp(pageLength_ - word(2) * unit_, 0, pageLength_);
      if (y_ < topMargin_) y_ = topMargin_;
      break;
    case 'V':
      pins24_ = true;
      // The target is absolute, measured from the top margin; taking y_ away turns it into the
      // distance MoveDown expects, negative when the target is higher up.
      MoveDown(topMargin_ + word(0) * unit_ - y_);
      break;
    case 'v':
      pins24_ = true;
      MoveDown(static_cast<int16_t>(word(0)) * unit_);
      break;
    case 't':
      if (at(0) <= 3 || (at(0) >= '0' && at(0) <= '3')) {
        auto& slot = tableSlots_[static_cast<size_t>(at(0) & 3)];
        slot = TableByRegistration(at(1), at(2), slot);
      }
      break;
    case '-': underline_ = at(2) != 0; break;
    case 'i': case 'K': case 'd': case 'e': case 'r': case '^': pins24_ = true; break;
    default: break;
  }
}

void EscpEmulation::BitImage(ByteStream& in, int mode, int columns) {
  const int dpi = BitImageDpi(mode);
  const bool wide = mode >= 32;
  // Modes from 32 up send three bytes a column and those from 71 up six: 100 columns take 300
  // bytes in mode 33 and 600 in mode 72. The count must be right for skipped modes too, or image
  // data would be read as commands.
  const uint64_t bytes = static_cast<uint64_t>(columns) * (wide ? 3 : 1) * (mode >= 71 ? 2 : 1);
  if (dpi == 0 || mode >= 71) {
    in.Skip(bytes);
    NoteOnce("bit images in ESC/P mode " + std::to_string(mode) + " are not shown");
    return;
  }
  if (wide) pins24_ = true;
  in.Read(static_cast<size_t>(bytes), data_);
  data_.resize(static_cast<size_t>(bytes), 0);
  Bitmap bitmap;
  bitmap.x = x_;
  bitmap.y = y_;
  bitmap.dpiX = dpi;
  // Pins as rows: 24 pins 1/180 inch apart; 8 pins 1/72 inch apart on a
  // 9-pin printer (every third row of 1/216) or 1/60 on a 24-pin one.
  bitmap.dpiY = pins24_ ? 180 : 216;
  const int spacing = wide ? 1 : 3;
  const int pins = wide ? 24 : 8;
  bitmap.width = columns;
  // Rows run from the first pin to the last: 24 for 24 pins, and 7 * 3 + 1 = 22 for 8 pins with
  // two empty rows between neighbours.
  bitmap.height = (pins - 1) * spacing + 1;
  bitmap.color = color_;
  bitmap.bits.assign(bitmap.Stride() * static_cast<size_t>(bitmap.height), 0);
  for (int column = 0; column < columns; ++column) {
    for (int pin = 0; pin < pins; ++pin) {
      // Data comes column by column with the top pin in the highest bit. In a 24-pin column, pin
      // 13 is in the second byte, at bit 7 - 5 = 2.
      const uint8_t byte = data_[static_cast<size_t>(column) * static_cast<size_t>(pins / 8) + static_cast<size_t>(pin / 8)];
      if ((byte >> (7 - pin % 8)) & 1) {
        bitmap.bits[static_cast<size_t>(pin * spacing) * bitmap.Stride() + static_cast<size_t>(column) / 8] |=
            static_cast<uint8_t>(0x80u >> (column % 8));
      }
    }
  }
  page_->AddBitmap(std::move(bitmap));
  // Printing goes on to the right of the image; 120 columns at 60 dpi move the position by 2
  // inches. y_ stays, since the job feeds the line itself.
  x_ = std::min(x_ + ToUnits(int64_t{columns}, dpi), kMaxPageUnits);
}

// ESC ^ m n: 9-pin graphics, two bytes a column: pins 1 to 8, then pin 9
// in the second byte's top bit; 60 dpi (m 0) or 120 (m 1).
void EscpEmulation::NinePinImage(ByteStream& in) {
  const int dpi = Byte(in) == 1 ? 120 : 60;
  const int columns = Word(in);
  in.Read(static_cast<size_t>(columns) * 2, data_);
  data_.resize(static_cast<size_t>(columns) * 2, 0);
  Bitmap bitmap;
  bitmap.x = x_;
  bitmap.y = y_;
  bitmap.dpiX = dpi;
  bitmap.dpiY = pins24_ ? 180 : 216;
  const int spacing = pins24_ ? 1 : 3;
  bitmap.width = columns;
  bitmap.height = 8 * spacing + 1;
  bitmap.color = color_;
  bitmap.bits.assign(bitmap.Stride() * static_cast<size_t>(bitmap.height), 0);
  for (int column = 0; column < columns; ++column) {
    // Joined this way, pin 0 is bit 15 and pin 8 is bit 7; the low seven bits are not looked at.
    const unsigned pins = static_cast<unsigned>(data_[static_cast<size_t>(column) * 2]) << 8 | data_[static_cast<size_t>(column) * 2 + 1];
    for (int pin = 0; pin < 9; ++pin) {
      if ((pins >> (15 - pin)) & 1) {
        bitmap.bits[static_cast<size_t>(pin * spacing) * bitmap.Stride() + static_cast<size_t>(column) / 8] |=
            static_cast<uint8_t>(0x80u >> (column % 8));
      }
    }
  }
  page_->AddBitmap(std::move(bitmap));
  x_ = std::min(x_ + ToUnits(int64_t{columns}, dpi), kMaxPageUnits);
}

// ESC B n1 ... NUL: stops in lines of the spacing now, rising; up to 16.
void EscpEmulation::SetVerticalTabs(ByteStream& in) {
  verticalTabs_.fill(0);
  size_t count = 0;
  int previous = 0;
  for (int line = Byte(in); line != 0; line = Byte(in)) {
    // Stops that do not rise, or are too many, are dropped but still read up to the NUL. The list
    // 5, 10, 8, 20 keeps 5, 10 and 20.
    if (count < verticalTabs_.size() && line > previous) {
      // Stored in page units, so a later change of line spacing does not move the stops.
      verticalTabs_[count++] = std::min(line * lineSpacing_, kMaxPageUnits);
      previous = line;
    }
  }
}

// VT: down to the next stop below; past the last, to the next page; with
// no stops set, one line down.
void EscpEmulation::VerticalTab() {
  if (verticalTabs_[0] == 0) return LineFeed(lineSpacing_);
  for (const int32_t stop : verticalTabs_) {
    if (stop == 0) break;
    if (topMargin_ + stop > y_) {
      // A jump to a stop begins a new line, so the column and the line's double width are reset as
      // LineFeed does.
      x_ = leftMargin_;
      lineDoubleWidth_ = false;
      MoveDown(topMargin_ + stop - y_);
      return;
    }
  }
  NewPage();
}

// ESC . 2: the TIFF mode's binary commands up to its EXIT (E3h), passed by
// their lengths so that none of their bytes is taken for text: XFER (2xh
// with up to 15 bytes, 3xh with a count of x bytes), and the position and
// colour commands (4xh to 8xh, with x more bytes where bit 4 is set).
void EscpEmulation::SkipTiffMode(ByteStream& in) {
  NoteOnce("ESC/P 2 raster graphics in TIFF mode (ESC . 2) are not shown");
  for (int command = in.Get(); command >= 0 && command != 0xE3; command = in.Get()) {
    const int low = command & 0x0F;
    if (command >= 0x20 && command <= 0x2F) {
      in.Skip(static_cast<uint64_t>(low));
    } else if (command >= 0x30 && command <= 0x3F) {
      // The low digit tells how many bytes hold the count: 32h 2Ch 01h announces 0x012C = 300 data
      // bytes.
      const int count = low >= 2 ? Word(in) : low == 1 ? Byte(in) : 0;
      in.Skip(static_cast<uint64_t>(count));
    } else if (command >= 0x40 && command <= 0x7F && (command & 0x10) != 0) {
      in.Skip(static_cast<uint64_t>(low));
    }
  }
}

void EscpEmulation::Raster(ByteStream& in) {
  pins24_ = true;
  const int compression = Byte(in);
  const int v = Byte(in);
  const int h = Byte(in);
  const int rows = Byte(in);
  const int width = Word(in);
  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = rows;
  // The size after unpacking, with each row padded to Stride() bytes.
  const size_t total = bitmap.Stride() * static_cast<size_t>(rows);
  if (compression == 0) {
    in.Read(total, data_);
    data_.resize(total, 0);
  } else if (compression == 1) {
    data_.assign(total, 0);
    size_t out = 0;
    while (out < total) {
      const int control = in.Get();
      if (control < 0) break;
      // A control byte below 128 is followed by that many bytes plus one, to be copied; a higher
      // one repeats the next byte 257 - control times. 03h copies 4 bytes and FEh repeats one 3
      // times.
      if (control < 128) {
        for (int i = 0; i <= control; ++i) {
          const int byte = in.Get();
          // Bytes beyond the image's size are read but not stored, which keeps the stream in step
          // with the job.
          if (out < total && byte >= 0) data_[out++] = static_cast<uint8_t>(byte);
        }
      } else {
        const int byte = Byte(in);
        for (int i = 0; i < 257 - control && out < total; ++i) data_[out++] = static_cast<uint8_t>(byte);
      }
    }
  } else if (compression == 2) {
    SkipTiffMode(in);
    return;
  } else {
    NoteOnce("ESC/P 2 raster graphics in compression " + std::to_string(compression) + " are not shown");
    return;
  }
  // Checked after the data has been read, so an image that is not shown still leaves the stream at
  // the next command. The tests for 0 come first and guard the divisions.
  if (v == 0 || h == 0 || 3600 / v > kMaxBitmapDpi || 3600 / h > kMaxBitmapDpi) return;
  bitmap.x = x_;
  bitmap.y = y_;
  // h and v give the dot distance in 1/3600 inch: 10 is 360 dpi and 5 is 720.
  bitmap.dpiX = 3600 / h;
  bitmap.dpiY = 3600 / v;
  bitmap.color = color_;
  bitmap.bits = std::move(data_);
  // A moved-from vector has no specified content, so data_ is made empty again.
  data_ = {};
  page_->AddBitmap(std::move(bitmap));
  x_ = std::min(x_ + ToUnits(int64_t{width}, 3600 / h), kMaxPageUnits);
}

}  // namespace orvel::render
