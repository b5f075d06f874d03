/*
 * Lays plain text out on a fixed grid of 66 lines, ten characters and six lines to the inch.
 * ReadPage returns at each page's end and keeps a character that no longer fitted in pending_ for
 * the next call.
 */
#include "render/TextEmulation.h"

#include <algorithm>

namespace orvel::render {

namespace {
constexpr int kLinesPerPage = 66;
constexpr int32_t kColumn = kUnitsPerInch / 10;
constexpr int32_t kLine = kUnitsPerInch / 6;
}  // namespace

TextEmulation::TextEmulation(const EmulationOptions& options) : options_(options) {
  // On paper 8.5 inches wide, 80 columns leave a quarter inch at the left, and 82 columns fit
  // before the right edge.
  left_ = std::max(0, (options.paper.width - 80 * kColumn) / 2);
  top_ = std::max(0, (options.paper.height - kLinesPerPage * kLine) / 2);
  columns_ = std::max(1, (options.paper.width - left_) / kColumn);
}

bool TextEmulation::NewLine() {
  column_ = 0;
  return ++line_ >= kLinesPerPage;
}

bool TextEmulation::ReadPage(ByteStream& in, PageBuilder& page) {
  page.Resize(options_.paper.width, options_.paper.height);
  line_ = 0;
  column_ = 0;
  TextRun style;
  style.pitch = 10;
  style.heightPoints = 12;
  for (;;) {
    const int byte = pending_ >= 0 ? pending_ : in.Get();
    pending_ = -1;
    if (byte < 0) return !page.Empty();
    switch (byte) {
      case '\r': column_ = 0; break;
      case '\n': if (NewLine()) return true; break;
      case '\f': return true;
      // Moves to the next multiple of 8: from column 3 to 8, from 8 to 16.
      case '\t': column_ = (column_ / 8 + 1) * 8; break;
      case '\b': column_ = std::max(0, column_ - 1); break;
      default: {
        if (byte < 0x20 || byte == 0x7F) break;
        // Wrapping waits for the next printable character, so a line that is exactly full and then
        // ends in a line feed leaves no blank line.
        if (column_ >= columns_ && NewLine()) {
          pending_ = byte;  // the character opens the next page
          return true;
        }
        style.y = top_ + line_ * kLine + kLine * 3 / 4;
        page.AddCharacter(style, ToUnicode(options_.table, static_cast<uint8_t>(byte)), left_ + column_ * kColumn, kColumn);
        ++column_;
      }
    }
  }
}

}  // namespace orvel::render
