#include "platform/GlyphRaster.h"

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <tuple>

namespace orvel::platform {
namespace {

// GDI's glyph outlines drawn as 65 levels of grey, on a memory device
// context. The font of the last size asked is kept: pages ask one size
// many times in a row.
class GdiRaster final : public GlyphRaster {
 public:
  GdiRaster() : dc_(CreateCompatibleDC(nullptr)) {}
  ~GdiRaster() override {
    Release();
    if (dc_) DeleteDC(dc_);
  }
  GdiRaster(const GdiRaster&) = delete;
  GdiRaster& operator=(const GdiRaster&) = delete;

  bool Usable() const { return dc_ != nullptr; }

  GlyphCoverage Draw(char32_t character, const GlyphFace& face, int32_t emX, int32_t emY) override {
    GlyphCoverage glyph;
    if (character > 0xFFFF || !Select(face, emX, emY)) return glyph;
    const wchar_t wide = static_cast<wchar_t>(character);
    WORD index = 0;
    if (GetGlyphIndicesW(dc_, &wide, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR || index == 0xFFFF) return glyph;
    GLYPHMETRICS metrics{};
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const DWORD size = GetGlyphOutlineW(dc_, wide, GGO_GRAY8_BITMAP, &metrics, 0, nullptr, &identity);
    if (size == GDI_ERROR || size == 0) return glyph;
    std::vector<uint8_t> levels(size);
    if (GetGlyphOutlineW(dc_, wide, GGO_GRAY8_BITMAP, &metrics, size, levels.data(), &identity) == GDI_ERROR) return glyph;
    glyph.left = metrics.gmptGlyphOrigin.x;
    glyph.top = metrics.gmptGlyphOrigin.y;
    glyph.width = static_cast<int32_t>(metrics.gmBlackBoxX);
    glyph.height = static_cast<int32_t>(metrics.gmBlackBoxY);
    const size_t stride = (metrics.gmBlackBoxX + 3) & ~size_t{3};  // rows are DWORD-aligned
    if (stride * metrics.gmBlackBoxY > levels.size()) return GlyphCoverage{};
    glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
    for (size_t row = 0; row < metrics.gmBlackBoxY; ++row) {
      for (size_t column = 0; column < metrics.gmBlackBoxX; ++column) {
        glyph.coverage[row * metrics.gmBlackBoxX + column] = static_cast<uint8_t>(levels[row * stride + column] * 255 / 64);
      }
    }
    return glyph;
  }

 private:
  // The face at an em of emY pixels, its characters widened or narrowed so
  // that its em is emX wide: GDI takes a width as the average character's.
  bool Select(const GlyphFace& face, int32_t emX, int32_t emY) {
    const auto wanted = std::tuple(face.fixed, face.bold, face.italic, emX, emY);
    if (font_ && wanted == selected_) return true;
    Release();
    font_ = Create(face, emY, 0);
    if (!font_) return false;
    previous_ = SelectObject(dc_, font_);
    TEXTMETRICW metrics{};
    if (emX != emY && GetTextMetricsW(dc_, &metrics) && metrics.tmAveCharWidth > 0) {
      Release();
      font_ = Create(face, emY, MulDiv(metrics.tmAveCharWidth, emX, emY));
      if (!font_) return false;
      previous_ = SelectObject(dc_, font_);
    }
    selected_ = wanted;
    return true;
  }

  static HFONT Create(const GlyphFace& face, int32_t emY, int width) {
    return CreateFontW(-emY, width, 0, 0, face.bold ? FW_BOLD : FW_NORMAL, face.italic, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       face.fixed ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS,
                       face.fixed ? L"Courier New" : L"Arial");
  }

  void Release() {
    if (!font_) return;
    SelectObject(dc_, previous_);
    DeleteObject(font_);
    font_ = nullptr;
  }

  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  std::tuple<bool, bool, bool, int32_t, int32_t> selected_{};
};

}  // namespace

std::unique_ptr<GlyphRaster> GlyphRaster::Open() {
  auto raster = std::make_unique<GdiRaster>();
  if (!raster->Usable()) return nullptr;
  return raster;
}

}  // namespace orvel::platform
