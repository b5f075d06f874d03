#include "platform/GlyphRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace orvel::platform {
namespace {

// Each face's files, the first that loads taken: URW's clones of Courier
// and Helvetica (fonts-urw-base35), then DejaVu (fonts-dejavu-core).
constexpr const char* kUrw = "/usr/share/fonts/opentype/urw-base35/";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";
constexpr std::array<std::array<const char*, 2>, 8> kFaceFiles = {{
    {"NimbusSans-Regular.otf", "DejaVuSans.ttf"},
    {"NimbusSans-Italic.otf", "DejaVuSans-Oblique.ttf"},
    {"NimbusSans-Bold.otf", "DejaVuSans-Bold.ttf"},
    {"NimbusSans-BoldItalic.otf", "DejaVuSans-BoldOblique.ttf"},
    {"NimbusMonoPS-Regular.otf", "DejaVuSansMono.ttf"},
    {"NimbusMonoPS-Italic.otf", "DejaVuSansMono-Oblique.ttf"},
    {"NimbusMonoPS-Bold.otf", "DejaVuSansMono-Bold.ttf"},
    {"NimbusMonoPS-BoldItalic.otf", "DejaVuSansMono-BoldOblique.ttf"},
}};

size_t FaceIndex(const GlyphFace& face) {
  return (face.fixed ? 4u : 0u) + (face.bold ? 2u : 0u) + (face.italic ? 1u : 0u);
}

class FreeTypeRaster final : public GlyphRaster {
 public:
  FreeTypeRaster() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  ~FreeTypeRaster() override {
    for (FT_Face face : faces_) {
      if (face) FT_Done_Face(face);
    }
    if (library_) FT_Done_FreeType(library_);
  }
  FreeTypeRaster(const FreeTypeRaster&) = delete;
  FreeTypeRaster& operator=(const FreeTypeRaster&) = delete;

  bool Usable() { return Face(GlyphFace{}) != nullptr; }

  GlyphCoverage Draw(char32_t character, const GlyphFace& wanted, int32_t emX, int32_t emY) override {
    FT_Face face = Face(wanted);
    GlyphCoverage glyph;
    if (!face || FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(emX), static_cast<FT_UInt>(emY)) != 0) return glyph;
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) return glyph;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return glyph;
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    glyph.width = static_cast<int32_t>(bitmap.width);
    glyph.height = static_cast<int32_t>(bitmap.rows);
    glyph.coverage.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      std::memcpy(glyph.coverage.data() + static_cast<size_t>(row) * bitmap.width,
                  bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch, bitmap.width);
    }
    return glyph;
  }

 private:
  FT_Face Face(const GlyphFace& wanted) {
    const size_t index = FaceIndex(wanted);
    if (faces_[index] || tried_[index] || !library_) return faces_[index];
    tried_[index] = true;
    for (const auto& [folder, file] : {std::pair{kUrw, kFaceFiles[index][0]}, {kDejaVu, kFaceFiles[index][1]}}) {
      if (FT_New_Face(library_, (std::string(folder) + file).c_str(), 0, &faces_[index]) == 0) break;
      faces_[index] = nullptr;
    }
    return faces_[index];
  }

  FT_Library library_ = nullptr;
  std::array<FT_Face, 8> faces_{};
  std::array<bool, 8> tried_{};
};

}  // namespace

std::unique_ptr<GlyphRaster> GlyphRaster::Open() {
  auto raster = std::make_unique<FreeTypeRaster>();
  if (!raster->Usable()) return nullptr;
  return raster;
}

}  // namespace orvel::platform
