#pragma once
// PCL 5: text in the printer's fixed and proportional families, cursor
// positioning, primary and secondary fonts, end-of-line wrap, raster
// graphics (methods 0, 1, 2, 3, 5 and 9) and rectangle fills. Sections of a
// job in another language (after PJL's ENTER LANGUAGE) are skipped to the
// next universal exit and named.

#include "render/Emulation.h"

#include <array>
#include <memory>
#include <optional>

namespace orvel::render {

class PclEmulation : public Emulation {
 public:
  explicit PclEmulation(const EmulationOptions& options);
  bool ReadPage(ByteStream& in, PageBuilder& page) override;

 private:
  struct Command {
    char prefix = 0;  // the byte after ESC: '&', '*', '(' ...
    char group = 0;   // lower case, or 0
    char letter = 0;  // upper case
    double value = 0;
    bool sign = false;  // the value had a + or -
  };

  void Reset();
  void SetPage(int paperCode);
  void ApplyOrientation();
  bool Escape(ByteStream& in);
  void Dispatch(ByteStream& in, const Command& command);
  void Cursor(const Command& command);
  struct FontChoice {
    CharacterTable table = CharacterTable::Pc437;
    bool proportional = false;
    double pitch = 10;
    double height = 12;
    bool italic = false;
    bool bold = false;
  };

  void Font(const Command& command, FontChoice& font);
  void Shift(size_t font);  // SI (0) or SO (1)
  void Raster(ByteStream& in, const Command& command);
  void RasterRow(std::span<const uint8_t> data);
  void DecodeRow(int method, std::span<const uint8_t> data);
  void AdaptiveRows(std::span<const uint8_t> data);
  // Adds the seed row to the raster; false once the raster or page is full.
  bool AppendSeedRow();
  void StartRaster(int mode);
  void EndRaster();
  void FlushBitmap();
  void Rectangle(int pattern);
  void PrintCharacter(uint8_t byte);
  void LineFeed();
  void CarriageReturn();
  void NewPage();
  void Universal(ByteStream& in);
  void JobLanguage(ByteStream& in);
  int32_t TextBottom() const;

  EmulationOptions options_;
  PageBuilder* page_ = nullptr;
  bool pageDone_ = false;
  bool pageMarked_ = false;

  int32_t physicalWidth_ = 0;
  int32_t physicalHeight_ = 0;
  int orientation_ = 0;
  int32_t logicalLeft_ = 0;
  int32_t registrationX_ = 0;
  int32_t registrationY_ = 0;

  int32_t x_ = 0;  // cursor, from the logical page's top left
  int32_t y_ = 0;
  int32_t topMargin_ = 0;
  int32_t textLength_ = 0;
  int32_t leftMargin_ = 0;
  int32_t rightMargin_ = 0;
  int32_t vmi_ = 0;
  int32_t hmi_ = 0;
  bool perforationSkip_ = true;
  int lineTermination_ = 0;
  int unitsPerInch_ = 300;
  std::vector<std::pair<int32_t, int32_t>> pushed_;

  // The primary font, chosen by ESC ( and ESC ( s, and the secondary, by
  // ESC ) and ESC ) s; SO prints in the secondary until SI.
  std::array<FontChoice, 2> fonts_{};
  size_t active_ = 0;
  bool underline_ = false;
  bool wrap_ = false;  // &s0C: a line too long goes on at the left margin below
  int pending_ = -1;   // a character that wrapped onto the next page

  int rasterDpi_ = 75;
  int compression_ = 0;
  std::optional<int32_t> rasterWidth_;
  std::optional<int32_t> rasterHeight_;
  bool rasterActive_ = false;
  int32_t rasterLeft_ = 0;
  int32_t rasterRows_ = 0;
  int32_t rasterColumns_ = 1;
  std::vector<uint8_t> seed_;
  std::unique_ptr<Bitmap> block_;

  int32_t rectangleWidth_ = 0;
  int32_t rectangleHeight_ = 0;
  int patternId_ = 0;
  std::vector<uint8_t> data_;
};

}  // namespace orvel::render
