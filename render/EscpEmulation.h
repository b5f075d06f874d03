#pragma once
// ESC/P (9-pin) and ESC/P 2 (24-pin): text in pitches and attributes, line
// spacing, form length and margins, positions, tab stops, character tables,
// bit images at every density, and ESC/P 2 raster graphics. A 9-pin job's
// line feed steps (ESC J, ESC 3) are in 1/216 inch; the first ESC/P 2 command
// makes them 1/180 inch. International character sets, vertical tabs and
// the space between characters as set.

#include "render/Emulation.h"

#include <array>

namespace orvel::render {

class EscpEmulation : public Emulation {
 public:
  explicit EscpEmulation(const EmulationOptions& options);
  bool ReadPage(ByteStream& in, PageBuilder& page) override;

 private:
  void Reset();
  void Escape(ByteStream& in);
  void Extended(ByteStream& in);  // ESC ( x nL nH data
  void BitImage(ByteStream& in, int mode, int columns);
  void NinePinImage(ByteStream& in);
  void VerticalTab();
  void SetVerticalTabs(ByteStream& in);
  void Raster(ByteStream& in);
  void SkipTiffMode(ByteStream& in);
  void PrintCharacter(uint8_t byte);
  void LineFeed(int32_t distance);
  void MoveDown(int32_t distance);
  void NewPage();
  void MasterSelect(int bits);
  void SetLeftMargin(int columns);
  void SetRightMargin(int columns);
  int32_t CharacterAdvance(char32_t character) const;
  int32_t ColumnWidth() const;
  int32_t PinStep() const { return pins24_ ? kUnitsPerInch / 180 : kUnitsPerInch / 216; }

  EmulationOptions options_;
  PageBuilder* page_ = nullptr;
  bool pageDone_ = false;
  bool pins24_ = false;

  int32_t pageLength_ = 0;
  int32_t topMargin_ = 0;
  int32_t bottomMargin_ = 0;
  int32_t skipPerforation_ = 0;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t leftMargin_ = 0;
  int32_t rightMargin_ = 0;
  int32_t lineSpacing_ = 0;
  int32_t unit_ = kUnitsPerInch / 360;  // of ESC/P 2's positions
  bool unitSet_ = false;  // by ESC ( U; until then ESC $ counts 1/60 inch
  std::array<int, 32> tabs_{};  // columns; 0 ends the list
  std::array<int32_t, 16> verticalTabs_{};  // from the top of the form; 0 ends the list
  int32_t characterSpace_ = 0;  // ESC SP: added after each character
  int international_ = 0;  // ESC R: the national letters in place of 12 ASCII characters

  int cpi_ = 10;
  bool condensed_ = false;
  bool proportional_ = false;
  bool doubleWidth_ = false;
  bool lineDoubleWidth_ = false;  // SO: until the line ends
  bool doubleHeight_ = false;
  bool bold_ = false;
  bool doubleStrike_ = false;
  bool italic_ = false;
  bool underline_ = false;
  ScriptShift script_ = ScriptShift::None;
  uint32_t color_ = 0;
  std::array<CharacterTable, 4> tableSlots_{};
  int tableSlot_ = 1;
  std::vector<uint8_t> data_;
  int pending_ = -1;  // a character that wrapped onto the next page
};

}  // namespace orvel::render
