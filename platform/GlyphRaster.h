#pragma once
// The system's font engine drawing single letters as grey coverage, for
// page images: a fixed-pitch face (Courier's metrics) and a proportional
// one (Helvetica's), each regular, bold, italic and bold italic. FreeType
// with Debian's URW fonts (Nimbus Mono PS, Nimbus Sans; DejaVu where those
// are missing) on Linux, GDI's Courier New and Arial on Windows.

#include <cstdint>
#include <memory>
#include <vector>

namespace orvel::platform {

struct GlyphFace {
  bool fixed = true;
  bool bold = false;
  bool italic = false;
};

// Coverage 0 (none) to 255 (full), rows top to bottom; the top left pixel
// lies left pixels right of the pen and top pixels above the baseline.
// Empty for a blank or a character the face lacks.
struct GlyphCoverage {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage;
};

class GlyphRaster {
 public:
  // The engine with its fonts, or none when the system has no font for it.
  static std::unique_ptr<GlyphRaster> Open();
  virtual ~GlyphRaster() = default;

  // The character in the face with an em emX pixels wide and emY high.
  virtual GlyphCoverage Draw(char32_t character, const GlyphFace& face, int32_t emX, int32_t emY) = 0;
};

}  // namespace orvel::platform
