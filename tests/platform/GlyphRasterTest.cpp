// The system's font engine: letters with their ink where the face puts it
// (Polish letters' marks above and below), widths following the em asked,
// nothing for a blank or a character the face lacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/GlyphRaster.h"

namespace orvel::platform {
namespace {

int Ink(const GlyphCoverage& glyph) {
  return std::accumulate(glyph.coverage.begin(), glyph.coverage.end(), 0);
}
// The lowest row with ink, as pixels above the baseline (negative below it).
int32_t Bottom(const GlyphCoverage& glyph) { return glyph.top - glyph.height + 1; }

TEST(GlyphRasterTest, DrawsLettersWhereTheFaceHasThem) {
  const auto raster = GlyphRaster::Open();
  ASSERT_NE(raster, nullptr) << "no font for the page images";
  for (const bool fixed : {true, false}) {
    const GlyphFace face{fixed, false, false};
    const GlyphCoverage h = raster->Draw(U'H', face, 40, 40);
    ASSERT_GT(h.width, 0);
    EXPECT_EQ(h.coverage.size(), static_cast<size_t>(h.width) * static_cast<size_t>(h.height));
    EXPECT_GE(*std::max_element(h.coverage.begin(), h.coverage.end()), 200) << "full ink in the stems";
    EXPECT_GT(h.top, 20);
    EXPECT_LE(h.top, 40);
    EXPECT_GE(Bottom(h), -1) << "H stands on the baseline";
    EXPECT_GE(h.left, -2);

    // The ogonek below the baseline, the dot and acute above the plain letter.
    EXPECT_LT(Bottom(raster->Draw(U'ą', face, 40, 40)), Bottom(raster->Draw(U'a', face, 40, 40)) - 3);
    EXPECT_LT(Bottom(raster->Draw(U'ę', face, 40, 40)), Bottom(raster->Draw(U'e', face, 40, 40)) - 3);
    EXPECT_GT(raster->Draw(U'ż', face, 40, 40).top, raster->Draw(U'z', face, 40, 40).top + 3);
    EXPECT_GT(raster->Draw(U'Ś', face, 40, 40).top, h.top + 3);
    EXPECT_GT(Ink(raster->Draw(U'ł', face, 40, 40)), Ink(raster->Draw(U'l', face, 40, 40)));

    const GlyphCoverage wide = raster->Draw(U'H', face, 80, 40);
    EXPECT_GT(wide.width, h.width * 17 / 10);
    EXPECT_LT(wide.width, h.width * 23 / 10);
    EXPECT_NEAR(wide.top, h.top, 1);
    EXPECT_GT(Ink(raster->Draw(U'H', GlyphFace{fixed, true, false}, 40, 40)), Ink(h) * 11 / 10) << "bold";

    EXPECT_TRUE(raster->Draw(U' ', face, 40, 40).coverage.empty());
    EXPECT_TRUE(raster->Draw(U'\U000F0000', face, 40, 40).coverage.empty()) << "a character no face has";
  }
}

}  // namespace
}  // namespace orvel::platform
