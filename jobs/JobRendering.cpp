/*
 * Turns command-line options into a TRenderChoice, and a job's bytes into a PDF or page images.
 * TakeRenderOption fills the choice one argument at a time; RenderChoiceProblem judges it
 * afterwards, since one option's validity can depend on another; RenderJobBytes then works from
 * the finished choice. The renderer pulls the bytes from the source, and its result leaves through
 * a stream buffer for a PDF or as one complete file per page for images.
 */
#include "jobs/JobRendering.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <span>
#include <streambuf>

#include "common/OrvelServerLog.h"
#include "platform/GlyphRaster.h"

namespace orvel {
namespace {

// The usage text in JobsCommand.cpp states this limit too, so the two change together.
constexpr int kMaxDpi = 1200;

// Ignores the case of ASCII letters by setting bit 0x20 on both sides: 'P' (0x50) and 'p' (0x70)
// both give 0x70. Words of different lengths never match.
bool SameWord(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

// "-NAME=value" split at its '='; the name with its dash.
std::pair<std::string_view, std::string_view> NameAndValue(std::string_view argument) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) return {argument, {}};
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

// A number only when it fills the text: "12a", "+5", an empty text and a value too large for int
// give none. A minus is accepted, so the caller checks the range.
std::optional<int> Whole(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "300" or "240x72".
bool TakeDpi(std::string_view value, TRenderChoice& choice) {
  const std::size_t cross = value.find_first_of("xX");
  const auto x = Whole(value.substr(0, cross));
  // One number serves both directions: "300" gives 300 by 300, "240x72" gives 240 across and 72
  // down. "300x" is refused, as its second half is empty.
  const auto y = cross == std::string_view::npos ? x : Whole(value.substr(cross + 1));
  if (!x || !y || *x < 1 || *y < 1 || *x > kMaxDpi || *y > kMaxDpi) return false;
  choice.DpiX = *x;
  choice.DpiY = *y;
  return true;
}

bool TakeEmulation(std::string_view value, TRenderChoice& choice) {
  using render::Language;
  for (const auto& [word, language] : {std::pair{"TEXT", Language::Text}, {"PCL", Language::Pcl}, {"ESCP", Language::Escp}}) {
    if (SameWord(value, word)) {
      choice.Options.language = language;
      return true;
    }
  }
  return false;
}

bool TakePaper(std::string_view value, TRenderChoice& choice) {
  if (SameWord(value, "A4")) choice.Options.emulation.paper = render::PaperA4();
  else if (SameWord(value, "LETTER")) choice.Options.emulation.paper = render::PaperLetter();
  else return false;
  return true;
}

bool TakeTable(std::string_view value, TRenderChoice& choice) {
  using render::CharacterTable;
  for (const auto& [word, table] : {std::pair{"437", CharacterTable::Pc437}, {"850", CharacterTable::Pc850},
                                    {"852", CharacterTable::Pc852}, {"8859-2", CharacterTable::Iso8859_2},
                                    {"1250", CharacterTable::Windows1250}}) {
    if (value == word) {
      choice.Options.emulation.table = table;
      return true;
    }
  }
  return false;
}

bool TakeFormat(std::string_view argument, TRenderChoice& choice, std::string& problem) {
  TPageFormat format = TPageFormat::None;
  if (SameWord(argument, "-PDF")) format = TPageFormat::Pdf;
  else if (SameWord(argument, "-PNG")) format = TPageFormat::Png;
  else if (SameWord(argument, "-PBM")) format = TPageFormat::Pbm;
  else return false;
  // The same format twice is accepted. A conflict still returns true, because the argument was
  // recognised; the filled problem is what makes it fail.
  if (choice.Format != TPageFormat::None && choice.Format != format) problem = "only one of -PDF, -PNG and -PBM";
  choice.Format = format;
  return true;
}

// The bytes written to an ostream, handed on to a sink in pieces.
class TSinkBuffer : public std::streambuf {
 public:
  explicit TSinkBuffer(const TByteSink& sink) : sink_(sink) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~TSinkBuffer() override = default;

 protected:
  // Runs when the buffer is full. Flush empties it first, so the sputc that stores c finds room
  // and does not come back here; an eof flushes and stores nothing.
  int_type overflow(int_type c) override {
    Flush();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    Flush();
    return 0;
  }

 private:
  void Flush() {
    if (pptr() > pbase()) sink_(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    setp(buffer_, buffer_ + sizeof buffer_);
  }

  // A reference, so the sink must outlive this buffer.
  const TByteSink& sink_;
  char buffer_[1 << 16];
};

void WriteFile(const std::string& file, std::string_view bytes) {
  auto target = OpenOutputFile(file);
  target.WriteAll(std::span(&bytes, 1));
  target.Close();
}

render::RenderSummary RenderPdf(render::ByteStream& in, const TRenderChoice& choice, const std::string& file,
                                const TByteSink& out) {
  platform::ExclusiveWriteFile target;
  if (file != "-") target = OpenOutputFile(file);
  const TByteSink toFile = [&target](std::string_view bytes) { target.WriteAll(std::span(&bytes, 1)); };
  // Both branches are lvalues of one type, so the buffer refers to out or toFile itself and not to
  // a temporary copy.
  TSinkBuffer buffer(file == "-" ? out : toFile);
  std::ostream pdf(&buffer);
  // An ostream catches what its buffer throws and sets badbit; with badbit in the exception mask
  // it rethrows the same exception, so a failed write ends the rendering.
  pdf.exceptions(std::ios::badbit);
  auto summary = render::RenderToPdf(in, choice.Options, pdf);
  // Up to 65536 bytes still wait in the buffer and must go out before the file is closed.
  pdf.flush();
  if (target.IsOpen()) target.Close();
  return summary;
}

// The system's letters for page images, or none (text as bars) where it has no font.
std::unique_ptr<render::GlyphCache> SystemGlyphs() {
  std::shared_ptr<platform::GlyphRaster> raster = platform::GlyphRaster::Open();
  if (!raster) return nullptr;
  // The function holds a share of raster, which therefore lives as long as the cache that calls
  // it.
  return std::make_unique<render::GlyphCache>([raster](char32_t character, const render::GlyphStyle& style) {
    return raster->Draw(character, style.face, style.emX, style.emY);
  });
}

}  // namespace

// The result tells whether the argument is a rendering option, problem whether it can be used:
// "-DPI=0" returns true with problem set, "-PDF=x" returns false, as the formats take no value. On
// success problem is left untouched, so the caller passes it in empty.
bool TakeRenderOption(std::string_view argument, TRenderChoice& choice, std::string& problem) {
  if (TakeFormat(argument, choice, problem)) return true;
  const auto [name, value] = NameAndValue(argument);
  if (SameWord(name, "-DPI")) {
    if (!TakeDpi(value, choice))
      problem = std::string(argument) + ": the resolution is 1 to " + std::to_string(kMaxDpi) +
                " dots per inch, or one across and one down as 240x72";
  } else if (SameWord(name, "-EMULATION")) {
    if (!TakeEmulation(value, choice)) problem = std::string(argument) + ": the emulations are TEXT, PCL and ESCP";
  } else if (SameWord(name, "-PAPER")) {
    if (!TakePaper(value, choice)) problem = std::string(argument) + ": the papers are A4 and LETTER";
  } else if (SameWord(name, "-TABLE")) {
    if (!TakeTable(value, choice))
      problem = std::string(argument) + ": the character tables are 437, 850, 852, 8859-2 and 1250";
  } else {
    return false;
  }
  choice.Adjusted = true;
  return true;
}

std::optional<std::string> RenderChoiceProblem(const TRenderChoice& choice, const std::string& file) {
  if (choice.Format == TPageFormat::None)
    return choice.Adjusted ? std::optional<std::string>("-DPI, -EMULATION, -PAPER and -TABLE go with -PDF, -PNG or -PBM")
                           : std::nullopt;
  // DpiX is 0 only when -DPI was not given, as TakeDpi refuses anything below 1.
  if (choice.Format == TPageFormat::Pdf && choice.DpiX != 0) return "-DPI goes with -PNG or -PBM; a PDF has no resolution";
  if (choice.Format != TPageFormat::Pdf && file == "-")
    return "-PNG and -PBM write a file per page and need a file name";
  return std::nullopt;
}

platform::ExclusiveWriteFile OpenOutputFile(const std::string& file) {
  try {
    return platform::ExclusiveWriteFile::Open(file, false);
  } catch (const platform::FileError& error) {
    throw EFOpenError("Cannot open file \"" + file + "\". " + SystemErrorText(error.Code()));
  }
}

std::string PageFileName(const std::string& file, int page, TPageFormat format) {
  const std::string extension = format == TPageFormat::Pbm ? ".pbm" : ".png";
  // Only the format's own extension is replaced, in either case: "job.PNG" gives "job-1.png", but
  // "job.png" for PBM gives "job.png-1.pbm". A bare ".png" is not longer than the extension and
  // gives ".png-1.png".
  const bool named = file.size() > extension.size() && SameWord(file.substr(file.size() - extension.size()), extension);
  return (named ? file.substr(0, file.size() - extension.size()) : file) + "-" + std::to_string(page) + extension;
}

std::string RenderJobBytes(const TByteSource& source, const TRenderChoice& choice, const std::string& file,
                           const TByteSink& out) {
  render::ByteStream in([&source](std::span<uint8_t> buffer) {
    return source(reinterpret_cast<char*>(buffer.data()), buffer.size());
  });
  render::RenderSummary summary;
  if (choice.Format == TPageFormat::Pdf) {
    summary = RenderPdf(in, choice, file, out);
  } else {
    const int dpiX = choice.DpiX != 0 ? choice.DpiX : 150;
    const int dpiY = choice.DpiY != 0 ? choice.DpiY : dpiX;
    const auto format = choice.Format == TPageFormat::Pbm ? render::ImageFormat::Pbm : render::ImageFormat::Png;
    // Must outlive RenderToImages, which gets a bare pointer, null where the system has no font.
    const auto glyphs = SystemGlyphs();
    summary = render::RenderToImages(
        in, choice.Options, dpiX, dpiY, format,
        [&](int page, const std::string& bytes) { WriteFile(PageFileName(file, page, choice.Format), bytes); },
        glyphs.get());
  }
  // Each message ends with LF, which Produce in JobsCommand.cpp relies on to split them.
  std::string messages = render::LanguageName(summary.language) + ", " + std::to_string(summary.pages) +
                         (summary.pages == 1 ? " page\n" : " pages\n");
  for (const std::string& note : summary.notes) messages += note + "\n";
  return messages;
}

}  // namespace orvel
