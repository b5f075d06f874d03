#include "render/LanguageDetect.h"
#include "render/PageRenderer.h"
#include "render/RasterDecode.h"
#include "render/RenderJob.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace orvel::render {
namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::vector<Page> Render(const std::string& job, std::optional<Language> language = std::nullopt,
                         std::vector<std::string>* notes = nullptr) {
  ByteStream in(Bytes(job));
  RenderOptions options;
  options.language = language;
  PageRenderer renderer(in, options);
  std::vector<Page> pages;
  while (auto page = renderer.NextPage()) pages.push_back(std::move(*page));
  if (notes != nullptr) *notes = renderer.Notes();
  return pages;
}

template <typename T>
std::vector<const T*> Items(const Page& page) {
  std::vector<const T*> items;
  for (const auto& item : page.items) {
    if (const auto* thing = std::get_if<T>(&item)) items.push_back(thing);
  }
  return items;
}

std::string Row(const Bitmap& bitmap, int32_t row) {
  std::string bits;
  for (int32_t column = 0; column < bitmap.width; ++column) bits += bitmap.Pixel(column, row) ? '#' : '.';
  return bits;
}

TEST(RasterDecode, EachMethodFillsOnlyItsRowAndStopsAtShortData) {
  std::vector<uint8_t> row(4, 0);
  DecodeRunLength(std::vector<uint8_t>{1, 0xAA, 200, 0xFF}, row);
  EXPECT_EQ(row, (std::vector<uint8_t>{0xAA, 0xAA, 0xFF, 0xFF}));  // a count past the row is cut

  row.assign(4, 0);
  EXPECT_EQ(DecodePackBits(std::vector<uint8_t>{0xFE, 0x11, 0x00, 0x22, 0x05, 0x33}, row), 4u);  // stops when the row is full
  EXPECT_EQ(row, (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x22}));

  std::vector<uint8_t> seed{1, 2, 3, 4, 5};
  DecodeDeltaRow(std::vector<uint8_t>{0x21, 9, 8}, seed);  // two bytes at offset 1
  EXPECT_EQ(seed, (std::vector<uint8_t>{1, 9, 8, 4, 5}));
  DecodeDeltaRow(std::vector<uint8_t>{0x1F, 255, 7}, seed);  // an offset far past the row changes nothing
  EXPECT_EQ(seed, (std::vector<uint8_t>{1, 9, 8, 4, 5}));

  // Method 9: a literal replacement of one byte at offset 2, then a run of 3 zeros.
  DecodeReplacementDelta(std::vector<uint8_t>{0x10, 0x77, 0x81, 0x00}, seed);
  EXPECT_EQ(seed, (std::vector<uint8_t>{1, 9, 0x77, 0, 0}));
}

TEST(LanguageDetect, FirstBytesNameTheLanguage) {
  const std::vector<std::pair<std::string, Language>> cases = {
      {"Hello\r\nworld\f", Language::Text},
      {"\x1b" "E\x1b&l26A text", Language::Pcl},
      {"\x1b@\x1bx1 Invoice\r\n", Language::Escp},
      {"\x1b@\x1b(G\x01\x00\x01", Language::Escp},
      // ESC E is PCL's reset and ESC/P's bold; ESC * a PCL group or an ESC/P bit image.
      {"\x1b@\x1b" "EBold\r\n", Language::Escp},
      {"\x1b" "E\x1b*\x05\x03\x01\xff\x81\xff text", Language::Escp},
      {"\x1b" "E\x1b*t300R\x1b*r1A", Language::Pcl},
      {"\x1b" "Etext\x1b" "E", Language::Pcl},
      {"%!PS-Adobe-3.0\n", Language::PostScript},
      {"%PDF-1.4\n", Language::Pdf},
      {") HP-PCL XL;2;0\r\n", Language::PclXl},
      {"\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE = PCLXL\r\n", Language::PclXl},
      {"\x1b%-12345X@PJL ENTER LANGUAGE=POSTSCRIPT\n%!", Language::PostScript},
      {"\x1b%-12345X@PJL JOB\n\x1b" "E\x1b*t300R", Language::Pcl},
      {"IN;SP1;PU0,0;", Language::HpGl2},
  };
  for (const auto& [job, language] : cases) EXPECT_EQ(DetectLanguage(Bytes(job)), language) << job;
}

TEST(Render, LanguagesNotShownAreNamedAndGiveNoPages) {
  std::vector<std::string> notes;
  EXPECT_TRUE(Render(") HP-PCL XL;2;0\r\n\xc0\x01", std::nullopt, &notes).empty());
  EXPECT_EQ(notes, std::vector<std::string>{"PCL XL is not shown as pages"});
  // A PJL job with a PostScript section and a PCL one: the PCL page is shown.
  const auto pages = Render("\x1b%-12345X@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS showpage\n\x1b%-12345X@PJL ENTER LANGUAGE=PCL\n\x1b" "EAB\f",
                            Language::Pcl, &notes);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(Items<TextRun>(pages[0]).at(0)->text, U"AB");
  EXPECT_EQ(notes, std::vector<std::string>{"PostScript is not shown as pages"});
}

TEST(Render, PclRasterBlockSitsAtTheCursorInItsResolution) {
  // 600 dpi raster at dot (600, 1200) from the logical page, rows in methods 0, 2, 3 (an empty
  // delta row repeats the seed row) and a y offset of two rows.
  const std::string job = std::string("\x1b" "E\x1b&l0E\x1b&u600D\x1b*p600x1200Y\x1b*t600R\x1b*r1A") +
                          "\x1b*b0M\x1b*b1W\xF0" + "\x1b*b2M\x1b*b3W\x01\xFF\xFF" + "\x1b*b3M\x1b*b0W" + "\x1b*b2Y" +
                          std::string("\x1b*b2W\x00\x81", 8) + "\x1b*rC\f";
  const auto pages = Render(job);
  ASSERT_EQ(pages.size(), 1u);
  const auto bitmaps = Items<Bitmap>(pages[0]);
  ASSERT_EQ(bitmaps.size(), 2u);
  const int32_t logicalLeft = 71 * kUnitsPerInch / 300;  // A4 portrait
  EXPECT_EQ(bitmaps[0]->x, logicalLeft + kUnitsPerInch);
  EXPECT_EQ(bitmaps[0]->y, 2 * kUnitsPerInch);
  EXPECT_EQ(bitmaps[0]->dpiX, 600);
  ASSERT_EQ(bitmaps[0]->height, 3);
  EXPECT_EQ(Row(*bitmaps[0], 0).substr(0, 10), "####......");
  EXPECT_EQ(Row(*bitmaps[0], 1).substr(0, 10), "##########");
  EXPECT_EQ(Row(*bitmaps[0], 2).substr(0, 10), "##########");
  EXPECT_EQ(bitmaps[1]->y, 2 * kUnitsPerInch + 5 * kUnitsPerInch / 600);
  EXPECT_EQ(Row(*bitmaps[1], 0).substr(0, 10), "#......#..");
}

TEST(Render, PclAdaptiveBlockHoldsRowsOfEachMethod) {
  // Method 5: a row in method 0, two empty rows, a row in method 2 and two
  // copies of it, a delta row (3), then an entry of no known type, which ends
  // the block and is named.
  const std::string block("\x00\x00\x01\xF0" "\x04\x00\x02" "\x02\x00\x03\x01\xFF\xFF" "\x05\x00\x02"
                          "\x03\x00\x02\x00\x0F" "\x07\x00\x00" "\x00\x00\x01\xFF", 28);
  std::vector<std::string> notes;
  const auto pages = Render("\x1b" "E\x1b*t300R\x1b*r1A\x1b*b5M\x1b*b28W" + block + "\x1b*rC\f", Language::Pcl, &notes);
  const Bitmap& raster = *Items<Bitmap>(pages.at(0)).at(0);
  ASSERT_EQ(raster.height, 7);
  std::string rows;
  for (int32_t row = 0; row < raster.height; ++row) rows += Row(raster, row).substr(0, 16) + " ";
  EXPECT_EQ(rows, "####............ ................ ................ ################ ################ "
                  "################ ....############ ");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "raster rows in PCL compression method 5 with an entry of type 7 are not shown");
}

TEST(Render, EscpBitImagesPutPinsOnTheirRows) {
  // 9-pin: ESC * 5 (72 dpi), pins 1/72 inch apart (every third 1/216 row); 24-pin ESC * 39: 1/180.
  const auto nine = Render(std::string("\x1b@\x1b*\x05\x02\x00\x81\x40", 9), Language::Escp);
  ASSERT_EQ(nine.size(), 1u);
  const Bitmap& band = *Items<Bitmap>(nine[0]).at(0);
  EXPECT_EQ(band.dpiX, 72);
  EXPECT_EQ(band.dpiY, 216);
  EXPECT_EQ(Row(band, 0), "#.");
  EXPECT_EQ(Row(band, 3), ".#");
  EXPECT_EQ(Row(band, 21), "#.");
  const auto wide = Render(std::string("\x1b@\x1b*\x27\x01\x00\x80\x00\x01", 10), Language::Escp);
  const Bitmap& column = *Items<Bitmap>(wide.at(0)).at(0);
  EXPECT_EQ(column.dpiY, 180);
  EXPECT_EQ(column.height, 24);
  EXPECT_TRUE(column.Pixel(0, 0));
  EXPECT_TRUE(column.Pixel(0, 23));
  EXPECT_FALSE(column.Pixel(0, 1));
  // ESC ^: nine pins from two bytes a column, the ninth in the second byte's top bit.
  const auto ninth = Render(std::string("\x1b@\x1b^\x00\x02\x00\x80\x80\x01\x00", 11), Language::Escp);
  const Bitmap& ninePins = *Items<Bitmap>(ninth.at(0)).at(0);
  EXPECT_EQ(ninePins.dpiX, 60);
  EXPECT_EQ(ninePins.height, 25);
  EXPECT_EQ(Row(ninePins, 0) + Row(ninePins, 21) + Row(ninePins, 24), "#..##.");
}

TEST(Render, EscpRasterRunLengthAndPositions) {
  // ESC ( U 1/360, ESC ( V to 360 units, ESC $ to 60/60 inch, then a 360 dpi RLE band of 2 rows x 16 dots.
  const std::string job = std::string("\x1b@\x1b(U\x01\x00\x0a\x1b(V\x02\x00\x68\x01\x1b$\x3c\x00", 20) +
                          std::string("\x1b.\x01\x0a\x0a\x02\x10\x00\xFD\xFF\x00\x0F", 12) + "\f";
  const auto pages = Render(job, Language::Escp);
  const Bitmap& band = *Items<Bitmap>(pages.at(0)).at(0);
  EXPECT_EQ(band.x, 60 * kUnitsPerInch / 360);  // ESC $ in the unit of ESC ( U
  EXPECT_EQ(band.y, kUnitsPerInch);
  EXPECT_EQ(Row(band, 0), "################");
  EXPECT_EQ(Row(band, 1), "################");  // 4 bytes of FF: the run spans the rows
}

TEST(Render, EscpTiffModeIsPassedToItsExitAndNamed) {
  // ESC . 2 v h 1 0 0, then XFER of four bytes (one of them E3h, the exit's
  // code), XFER with a one-byte count, a relative move with a one-byte
  // value, CR, EXIT: none of it is text.
  const std::string job("\x1b@\x1b.\x02\x0a\x0a\x01\x00\x00" "\x24\x02\xF0\xE3\xAA" "\x31\x02\x41\x42"
                        "\x51\x43" "\xE2\xE3" "Text", 27);
  std::vector<std::string> notes;
  const auto pages = Render(job, Language::Escp, &notes);
  const auto runs = Items<TextRun>(pages.at(0));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]->text, U"Text");
  EXPECT_EQ(notes, std::vector<std::string>{"ESC/P 2 raster graphics in TIFF mode (ESC . 2) are not shown"});
}

TEST(Render, HostileSizesAreCutAndSaid) {
  // A form of 255 inches, a raster wider than the page and a position far below it.
  std::string job = "\x1b@\x1b" "C";
  job += std::string("\x00\xFF", 2);
  job += std::string("\x1b.\x00\x0a\x0a\x01\xFF\xFF", 8) + std::string(8192, '\xFF');
  job += std::string("\x1b(V\x02\x00\xFF\xFF", 7) + "X";
  std::vector<std::string> notes;
  const auto pages = Render(job, Language::Escp, &notes);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages[0].height, kMaxPageUnits);
  const Bitmap& band = *Items<Bitmap>(pages[0]).at(0);
  EXPECT_LE(int64_t{band.width - 1} * kUnitsPerInch / band.dpiX, pages[0].width);  // the last pixel may straddle the edge
  EXPECT_NE(std::find(pages[0].notes.begin(), pages[0].notes.end(), "a raster beyond the page was cut"), pages[0].notes.end());
  // A PCL raster row of a billion bytes is read no further than its page.
  const auto pcl = Render("\x1b" "E\x1b*t75R\x1b*r1A\x1b*b1000000000W" + std::string(1000, '\xFF'));
  ASSERT_EQ(pcl.size(), 1u);
  EXPECT_LE(Items<Bitmap>(pcl[0]).at(0)->bits.size(), 1000u);
}

TEST(Render, FirstPageOfALongJobReadsOnlyItsBytes) {
  const std::string page = std::string(60, 'x') + "\r\n\f";
  const size_t pages = 1000;
  size_t served = 0;
  ByteStream in([&](std::span<uint8_t> buffer) {
    size_t n = 0;
    for (; n < buffer.size() && served < page.size() * pages; ++n, ++served) buffer[n] = static_cast<uint8_t>(page[served % page.size()]);
    return n;
  });
  RenderOptions options;
  PageRenderer renderer(in, options);
  const auto first = renderer.NextPage();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(renderer.UsedLanguage(), Language::Text);
  EXPECT_LE(served, 64u * 1024u);  // one buffer of the job
  size_t count = 1;
  while (renderer.NextPage()) ++count;
  EXPECT_EQ(count, pages);
}

TEST(Render, PlainTextPageHas66LinesAndTabsAndWraps) {
  std::string job = "a\tb\r\n";
  for (int i = 1; i < 66; ++i) job += "\n";
  job += "next page";
  const auto pages = Render(job);
  ASSERT_EQ(pages.size(), 2u);
  const auto runs = Items<TextRun>(pages[0]);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1]->x[0] - runs[0]->x[0], 8 * kUnitsPerInch / 10);
  EXPECT_EQ(Items<TextRun>(pages[1]).at(0)->y, runs[0]->y);
}

TextRun FirstRun(const std::string& job, Language language) {
  const auto pages = Render(job, language);
  if (pages.empty() || Items<TextRun>(pages[0]).empty()) return TextRun{};
  return *Items<TextRun>(pages[0])[0];
}

TEST(Render, TextAttributesReachTheRuns) {
  struct Case {
    const char* name;
    Language language;
    std::string job;
    bool TextRun::*flag;
  };
  const std::vector<Case> flags = {
      {"ESC/P bold", Language::Escp, "\x1b@\x1b" "EX", &TextRun::bold},
      {"ESC/P double-strike", Language::Escp, "\x1b@\x1bGX", &TextRun::bold},
      {"ESC/P italic", Language::Escp, "\x1b@\x1b" "4X", &TextRun::italic},
      {"ESC/P underline", Language::Escp, "\x1b@\x1b-1X", &TextRun::underline},
      {"ESC/P double width", Language::Escp, "\x1b@\x1bW1X", &TextRun::doubleWidth},
      {"ESC/P one line of double width", Language::Escp, "\x1b@\x0eX", &TextRun::doubleWidth},
      {"ESC/P double height", Language::Escp, "\x1b@\x1bw1X", &TextRun::doubleHeight},
      {"ESC/P master select: italic", Language::Escp, "\x1b@\x1b!\x40X", &TextRun::italic},
      {"PCL bold", Language::Pcl, "\x1b" "E\x1b(s3BX", &TextRun::bold},
      {"PCL italic", Language::Pcl, "\x1b" "E\x1b(s1SX", &TextRun::italic},
      {"PCL underline", Language::Pcl, "\x1b" "E\x1b&d0DX", &TextRun::underline},
  };
  for (const Case& c : flags) {
    const auto pages = Render(c.job, c.language);
    ASSERT_EQ(pages.size(), 1u) << c.name;
    const TextRun& run = *Items<TextRun>(pages[0]).at(0);
    EXPECT_TRUE(run.*c.flag) << c.name;
    EXPECT_EQ(run.text, U"X") << c.name;
  }
  // Scripts are smaller, the super one higher; a proportional PCL font has its height and family.
  const TextRun plainRun = FirstRun("\x1b@X", Language::Escp);
  const TextRun superRun = FirstRun("\x1b@\x1bS0X", Language::Escp);
  const TextRun subRun = FirstRun("\x1b@\x1bS1X", Language::Escp);
  const TextRun* plain = &plainRun;
  const TextRun* super = &superRun;
  const TextRun* sub = &subRun;
  EXPECT_EQ(super->script, ScriptShift::Super);
  EXPECT_LT(super->heightPoints, plain->heightPoints);
  EXPECT_LT(super->y, plain->y);
  EXPECT_EQ(sub->script, ScriptShift::Sub);
  EXPECT_EQ(sub->y, plain->y);
  const TextRun proportionalRun = FirstRun("\x1b" "E\x1b(s1p14VWi", Language::Pcl);
  const TextRun* proportional = &proportionalRun;
  EXPECT_EQ(proportional->family, FontFamily::Proportional);
  EXPECT_EQ(proportional->heightPoints, 14);
  EXPECT_GT(proportional->x[1] - proportional->x[0], 2 * ToUnits(int64_t{14}, 72) * 900 / 1000 / 2);  // a W is wide
  // The character tables: PC852 by ESC ( t and ESC t, ISO 8859-2 by PCL's 2N.
  EXPECT_EQ(FirstRun(std::string("\x1b@\x1b(t\x03\x00\x01\x0a\x00\x1bt\x01\xa5", 14), Language::Escp).text, U"\u0105");
  EXPECT_EQ(FirstRun("\x1b" "E\x1b(2N\xb1", Language::Pcl).text, U"\u0105");
}

TEST(Render, EscpLineLongerThanTheLastLineWrapsOntoTheNextPage) {
  // A form of 2 lines at 1/6 inch and a right margin of 4 columns: "ABCDEFGHIJ" takes three lines.
  const auto pages = Render("\x1b@\x1b" "C\x02\x1bQ\x04" "ABCDEFGHIJ", Language::Escp);
  ASSERT_EQ(pages.size(), 2u);
  std::u32string all;
  for (const auto& page : pages) {
    for (const TextRun* run : Items<TextRun>(page)) all += run->text;
  }
  EXPECT_EQ(all, U"ABCDEFGHIJ");
}

TEST(Render, PclWrapOnTheLastLineGoesOnTheNextPage) {
  // Without &s0C the characters past the right margin are dropped.
  const std::string job = "\x1b" "E\x1b&a65R\x1b&a76CABCD";
  EXPECT_EQ(Items<TextRun>(Render(job, Language::Pcl).at(0)).at(0)->text, U"AB");
  const auto pages = Render("\x1b" "E\x1b&s0C\x1b&a65R\x1b&a76CABCD", Language::Pcl);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(Items<TextRun>(pages[0]).at(0)->text, U"AB");
  const TextRun& next = *Items<TextRun>(pages[1]).at(0);
  EXPECT_EQ(next.text, U"CD");
  EXPECT_EQ(next.x.at(0), Items<TextRun>(Render("\x1b" "ECD", Language::Pcl).at(0)).at(0)->x.at(0)) << "the left margin";
}

TEST(Render, EscpCharacterWiderThanTheLineIsPrintedOnce) {
  // A form one line long, a right margin of one column and double-width
  // letters: each letter is wider than the line, and every line feed ends
  // the page; each letter still goes on a page once.
  const auto pages = Render("\x1b@\x1b" "C\x01\x1bQ\x01\x1bW\x01" "AB", Language::Escp);
  std::u32string printed;
  for (const Page& page : pages) {
    for (const TextRun* run : Items<TextRun>(page)) printed += run->text;
  }
  EXPECT_EQ(printed, U"AB");
  EXPECT_LE(pages.size(), 2u);
}

TEST(Render, PdfHoldsTheTextAndEveryImageOnce) {
  const std::string job = "\x1b" "E\x1b(17UZa\xbe\xa2\x88\x86\x1b*t300R\x1b*r1A\x1b*b1W\xFF\x1b*rC\f";
  ByteStream in(Bytes(job));
  std::ostringstream pdf;
  const RenderSummary summary = RenderToPdf(in, RenderOptions{}, pdf);
  EXPECT_EQ(summary.pages, 1);
  EXPECT_EQ(summary.language, Language::Pcl);
  const std::string bytes = pdf.str();
  EXPECT_EQ(bytes.rfind("%PDF-1.4", 0), 0u);
  EXPECT_NE(bytes.find("/BaseFont /Courier"), std::string::npos);
  EXPECT_NE(bytes.find("/ImageMask true"), std::string::npos);
  EXPECT_NE(bytes.find("/ToUnicode"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "%%EOF\n");
}

}  // namespace
}  // namespace orvel::render
