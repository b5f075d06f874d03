/*
 * Builds a PDF front to back on a stream without seeking. AddPage gathers a page's drawing
 * operators in memory, sends each bitmap out as it meets it, then the fonts the page used, the
 * content stream and the page object. Object positions come from written_, which must follow the
 * bytes sent exactly, because Finish turns them into the cross-reference table. Finish belongs
 * after the last AddPage.
 */
#include "render/PdfWriter.h"

#include "render/FontMetrics.h"
#include "render/GlyphNames.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace orvel::render {

namespace {

constexpr double kUnitsPerPoint = kUnitsPerInch / 72.0;
constexpr int kSlotCodes = 224;  // codes 32 to 255 of one font object

// The decimal point stops the stripping of zeros, so 12.500 becomes 12.5 while 100.000 becomes 100
// and not 1.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string result = text;
  while (result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  // A tiny negative such as -0.0001 prints as -0.000 and strips down to -0.
  return result == "-0" ? "0" : result;
}

std::string Deflate(const std::string& data) {
  // compressBound gives the largest size the result can have; compress2 then stores the real
  // length in size, and the string is cut to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 6) != Z_OK) {
    throw std::runtime_error("zlib could not compress a page");
  }
  packed.resize(size);
  return packed;
}

// Reads the color as 0xRRGGBB and scales each part to 0..1, so 0xFF0000 with rg gives "1 0 0 rg".
std::string Colour(uint32_t color, const char* op) {
  return Number((color >> 16 & 0xFF) / 255.0) + ' ' + Number((color >> 8 & 0xFF) / 255.0) + ' ' +
         Number((color & 0xFF) / 255.0) + ' ' + op + '\n';
}

// The characters of one page in one family, spread over font objects of
// up to 224 codes each; the space is code 32 in all of them.
struct FontSlots {
  std::vector<std::vector<char32_t>> slots;
  std::map<char32_t, std::pair<int, int>> codes;  // character -> slot, code

  // Assigns the next free code on first sight and returns the same pair afterwards. The first slot
  // is made even for a space, so that a page of spaces still gets a font object.
  std::pair<int, int> Code(char32_t character) {
    if (slots.empty()) slots.emplace_back();
    if (character == U' ') return {0, 32};
    auto found = codes.find(character);
    if (found != codes.end()) return found->second;
    // With code 32 taken by the space, 223 characters fill a slot: the first gets 33, the last 32
    // + 223 = 255, and the next opens a new slot at 33.
    if (slots.empty() || slots.back().size() >= kSlotCodes - 1) slots.emplace_back();
    slots.back().push_back(character);
    const std::pair<int, int> code{static_cast<int>(slots.size()) - 1, 32 + static_cast<int>(slots.back().size())};
    codes.emplace(character, code);
    return code;
  }
};

// The codes here must follow the order in which FontSlots gave them out: the space at 32,
// characters[0] at 33 and so on. Otherwise copied text would differ from what is shown.
std::string ToUnicodeMap(const std::vector<char32_t>& characters) {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  std::vector<std::pair<int, char32_t>> entries{{32, U' '}};
  for (size_t i = 0; i < characters.size(); ++i) entries.emplace_back(33 + static_cast<int>(i), characters[i]);
  // A bfchar section may hold at most 100 entries, so a full slot of 224 codes is split into 100,
  // 100 and 24.
  for (size_t from = 0; from < entries.size(); from += 100) {
    const size_t to = std::min(entries.size(), from + 100);
    map += std::to_string(to - from) + " beginbfchar\n";
    char line[64];
    for (size_t i = from; i < to; ++i) {
      char32_t c = entries[i].second;
      if (c > 0xFFFF) c = 0xFFFD;
      std::snprintf(line, sizeof line, "<%02X> <%04X>\n", entries[i].first, static_cast<unsigned>(c));
      map += line;
    }
    map += "endbfchar\n";
  }
  map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return map;
}

}  // namespace

PdfWriter::PdfWriter(std::ostream& out) : out_(out) {
  const std::string header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  out_ << header;
  written_ = header.size();
  // These two numbers are taken before any page exists, since page objects name 2 as their parent
  // long before the tree is written.
  Reserve();  // 1: the catalog
  Reserve();  // 2: the page tree
}

int PdfWriter::Reserve() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size());
}

// Records the current position as the object's start, so the object's bytes must go out before any
// others and before the next Begin.
int PdfWriter::Begin() {
  const int object = Reserve();
  offsets_[static_cast<size_t>(object) - 1] = written_;
  return object;
}

void PdfWriter::WriteStream(int object, const std::string& dictionary, const std::string& data) {
  const std::string head = std::to_string(object) + " 0 obj\n<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
  const std::string tail = "\nendstream\nendobj\n";
  out_ << head;
  out_.write(data.data(), static_cast<std::streamsize>(data.size()));
  out_ << tail;
  written_ += head.size() + data.size() + tail.size();
}

void PdfWriter::AddPage(const Page& page) {
  const double pageHeight = page.height / kUnitsPerPoint;
  const auto X = [](double units) { return Number(units / kUnitsPerPoint); };
  // Page items measure down from the top and PDF up from the bottom, so Y flips while X only
  // scales; X therefore serves for widths and heights too.
  const auto Y = [&](double units) { return Number(pageHeight - units / kUnitsPerPoint); };
  FontSlots families[2];
  std::string content;
  std::string images;
  int imageCount = 0;
  for (const PageItem& item : page.items) {
    if (const auto* fill = std::get_if<Fill>(&item)) {
      content += Colour(fill->color, "rg") + X(fill->x) + ' ' + Y(fill->y + fill->height) + ' ' + X(fill->width) + ' ' +
                 X(fill->height) + " re f\n";
    } else if (const auto* bitmap = std::get_if<Bitmap>(&item)) {
      const int object = Begin();
      // With Decode [1 0] the 1 bits paint in the current fill color and the 0 bits leave the page
      // as it is.
      WriteStream(object,
                  "/Type /XObject /Subtype /Image /Width " + std::to_string(bitmap->width) + " /Height " +
                      std::to_string(bitmap->height) +
                      " /ImageMask true /BitsPerComponent 1 /Decode [1 0] /Filter /FlateDecode",
                  Deflate(std::string(bitmap->bits.begin(), bitmap->bits.end())));
      const std::string name = "/Im" + std::to_string(++imageCount);
      images += name + ' ' + std::to_string(object) + " 0 R ";
      const double width = bitmap->width * 72.0 / bitmap->dpiX;
      const double height = bitmap->height * 72.0 / bitmap->dpiY;
      // An image fills the unit square, so cm scales it to its size in points and places its lower
      // left corner; q and Q keep that matrix from later items.
      content += "q " + Colour(bitmap->color, "rg") + Number(width) + " 0 0 " + Number(height) + ' ' + X(bitmap->x) + ' ' +
                 Number(pageHeight - bitmap->y / kUnitsPerPoint - height) + " cm " + name + " Do Q\n";
    } else if (const auto* run = std::get_if<TextRun>(&item)) {
      const int family = run->family == FontFamily::Fixed ? 0 : 1;
      const double size = run->heightPoints;
      const double advance = run->endX - run->x.back();
      // Courier characters are 0.6 of the font size wide, so the fixed family is stretched to its
      // cell, taken from the last character: at 12 points a 6-point advance gives 6 / 7.2 = 0.833.
      // The run must hold at least one character.
      const double scaleX = family == 0 ? advance / kUnitsPerPoint / (0.6 * size) : (run->doubleWidth ? 2.0 : 1.0);
      const double scaleY = run->doubleHeight ? 2.0 : 1.0;
      content += "BT\n" + Colour(run->color, "rg");
      if (run->bold) content += Colour(run->color, "RG") + Number(size * 0.03) + " w 2 Tr\n";
      int currentSlot = -1;
      std::string codes;
      for (size_t i = 0; i < run->text.size(); ++i) {
        const auto [slot, code] = families[family].Code(run->text[i]);
        // Another slot is another font object. The codes gathered so far are shown first, under
        // their own font, and Tm then sets the position afresh from x[i].
        if (slot != currentSlot) {
          if (!codes.empty()) content += "[" + codes + "] TJ\n";
          codes.clear();
          content += "/F" + std::to_string(family) + '_' + std::to_string(slot) + ' ' + Number(size) + " Tf\n" +
                     Number(scaleX) + " 0 " + Number(run->italic ? 0.2 * scaleY : 0) + ' ' + Number(scaleY) + ' ' +
                     X(run->x[i]) + ' ' + Y(run->y) + " Tm\n";
          currentSlot = slot;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%02X>", code);
        codes += hex;
        if (i + 1 < run->text.size()) {
          const double gap = (run->x[i + 1] - run->x[i]) / kUnitsPerPoint;
          // TJ numbers are thousandths of the font size and are subtracted from the advance. A
          // width of 600 at size 12, scale 1 and a gap of 6 points gives 600 - 500 = 100, which
          // pulls the next character left.
          const double adjust = FamilyWidth(run->family, run->text[i]) - gap * 1000 / (scaleX * size);
          if (std::abs(adjust) > 0.0005) codes += ' ' + Number(adjust) + ' ';
        }
      }
      if (!codes.empty()) content += "[" + codes + "] TJ\n";
      content += "ET\n";
      if (run->underline) {
        content += Colour(run->color, "rg") + X(run->x.front()) + ' ' + Number(pageHeight - run->y / kUnitsPerPoint - size * 0.15) +
                   ' ' + X(run->endX - run->x.front()) + ' ' + Number(size * 0.06) + " re f\n";
      }
    }
  }
  std::string fonts;
  for (int family = 0; family < 2; ++family) {
    const char* base = family == 0 ? "Courier" : "Helvetica";
    for (size_t slot = 0; slot < families[family].slots.size(); ++slot) {
      const auto& characters = families[family].slots[slot];
      const int cmap = Begin();
      WriteStream(cmap, "/Filter /FlateDecode", Deflate(ToUnicodeMap(characters)));
      std::string differences = "32 /space";
      std::string widths = std::to_string(FamilyWidth(static_cast<FontFamily>(family), U' '));
      for (char32_t c : characters) {
        differences += " /" + GlyphName(c);
        widths += ' ' + std::to_string(FamilyWidth(static_cast<FontFamily>(family), c));
      }
      // Begin is called only now, after the map has gone out, because it notes the position where
      // the font object starts.
      const int font = Begin();
      const std::string body = std::to_string(font) + " 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /" + base +
                               " /FirstChar 32 /LastChar " + std::to_string(32 + characters.size()) + " /Widths [" + widths +
                               "] /Encoding << /Type /Encoding /Differences [" + differences + "] >> /ToUnicode " +
                               std::to_string(cmap) + " 0 R >>\nendobj\n";
      out_ << body;
      written_ += body.size();
      fonts += "/F" + std::to_string(family) + '_' + std::to_string(slot) + ' ' + std::to_string(font) + " 0 R ";
    }
  }
  const int contents = Begin();
  WriteStream(contents, "/Filter /FlateDecode", Deflate(content));
  const int pageObject = Begin();
  const std::string body = std::to_string(pageObject) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                           X(page.width) + ' ' + Number(pageHeight) + "] /Resources << /Font << " + fonts +
                           ">> /XObject << " + images + ">> >> /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n";
  out_ << body;
  written_ += body.size();
  pages_.push_back(pageObject);
}

void PdfWriter::Finish() {
  std::string kids;
  for (int page : pages_) kids += std::to_string(page) + " 0 R ";
  // The first two objects get their offsets here, as the tree needs the full list of pages.
  offsets_[1] = written_;
  std::string tree = "2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>\nendobj\n";
  out_ << tree;
  written_ += tree.size();
  offsets_[0] = written_;
  const std::string catalog = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  out_ << catalog;
  written_ += catalog.size();
  const uint64_t xref = written_;
  // Object 0 heads the free list, so the count and Size are one more than the offsets held.
  out_ << "xref\n0 " << offsets_.size() + 1 << "\n0000000000 65535 f \n";
  char line[32];
  for (uint64_t offset : offsets_) {
    // An entry must be exactly 20 bytes, with the space before the line break, because readers
    // reach entries by multiplying.
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    out_ << line;
  }
  out_ << "trailer\n<< /Size " << offsets_.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  out_.flush();
}

}  // namespace orvel::render
