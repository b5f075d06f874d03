// The page renderer's benchmark: prints the time to the first page of a
// 1,000-page job, text and 600-dpi raster pages per second written to PDF,
// rasterising to 600 dpi, text pages as PNG with the system's letters at
// 150 and 600 dpi, the peak memory, and the renderer against
// Ghostscript on the same documents in the same run (when gs is installed).
//   RenderBench [DOCUMENT.ps ...]

#include "platform/GlyphRaster.h"
#include "render/PageRaster.h"
#include "render/PageRenderer.h"
#include "render/PdfWriter.h"
#include "render/RenderJob.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <utility>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace orvel::render;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

long PeakKiB(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

// Counts what a PDF writer writes, keeping none of it.
class CountingBuffer : public std::streambuf {
 public:
  uint64_t count = 0;

 protected:
  int overflow(int c) override {
    ++count;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<uint64_t>(n);
    return n;
  }
};

std::span<const uint8_t> Bytes(const std::string& job) { return {reinterpret_cast<const uint8_t*>(job.data()), job.size()}; }

// Pages of ESC/P text, 60 lines of 80 characters with attributes.
std::string TextJob(int pages = 1000) {
  std::string job = "\x1b@";
  for (int page = 0; page < pages; ++page) {
    for (int line = 0; line < 60; ++line) {
      job += line % 10 == 0 ? "\x1b" "E" : "\x1b" "F";
      char text[96];
      std::snprintf(text, sizeof text, "%04d/%02d Pozycja %-20s ilosc %6d cena %10.2f razem %10.2f\r\n", page, line,
                    "towar", line * 3, line * 1.25, line * 3.75);
      job += text;
    }
    job += '\f';
  }
  return job;
}

// Pages of 600-dpi PCL raster over all of A4, rows in method 2, a pattern of
// stripes, made as they are read so that the job takes no memory.
class RasterJob {
 public:
  explicit RasterJob(int pages) : pages_(pages) {
    for (int byte = 0; byte < 620; byte += 2) row_ += std::string("\x01\xF0\x0F", 3);  // literal pairs
    row_ = "\x1b*b" + std::to_string(row_.size()) + "W" + row_;
    pending_ = "\x1b" "E\x1b&l26A\x1b&l0E\x1b*t600R";
  }
  size_t operator()(std::span<uint8_t> buffer) {
    size_t n = 0;
    while (n < buffer.size()) {
      if (offset_ == pending_.size() && !Next()) break;
      const size_t now = std::min(buffer.size() - n, pending_.size() - offset_);
      std::copy_n(pending_.data() + offset_, now, buffer.data() + n);
      offset_ += now;
      n += now;
    }
    return n;
  }

 private:
  bool Next() {
    if (page_ == pages_) return false;
    offset_ = 0;
    if (row_number_ == 0) {
      pending_ = "\x1b*p0x0Y\x1b*r1A\x1b*b2M";
    } else if (row_number_ <= 7000) {
      pending_ = row_;
    } else {
      pending_ = "\x1b*rC\f";
      row_number_ = -1;
      ++page_;
    }
    ++row_number_;
    return true;
  }

  int pages_;
  int page_ = 0;
  int row_number_ = 0;
  std::string row_;
  std::string pending_;
  size_t offset_ = 0;
};

// Runs a program, not through a shell, and gives its time.
bool RunMeasured(const std::vector<std::string>& arguments, double& seconds, long& peakKiB) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return false;
  seconds = Seconds(start);
  peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Timing {
  int pages = 0;
  double seconds = 0;
};

Timing ToPdf(ByteStream& in, std::optional<Language> language) {
  RenderOptions options;
  options.language = language;
  CountingBuffer sink;
  std::ostream out(&sink);
  const auto start = Clock::now();
  PageRenderer renderer(in, options);
  PdfWriter writer(out);
  Timing timing;
  while (auto page = renderer.NextPage()) {
    writer.AddPage(*page);
    ++timing.pages;
  }
  writer.Finish();
  timing.seconds = Seconds(start);
  return timing;
}

Timing ToPixels(ByteStream& in, int dpiX, int dpiY) {
  const auto start = Clock::now();
  PageRenderer renderer(in, RenderOptions{});
  Timing timing;
  while (auto page = renderer.NextPage()) {
    const GreyImage image = RasterizePage(*page, dpiX, dpiY);
    timing.pages += image.width > 0 ? 1 : 0;
  }
  timing.seconds = Seconds(start);
  return timing;
}

Timing ToPdf(const std::string& job) {
  ByteStream in(Bytes(job));
  return ToPdf(in, std::nullopt);
}

Timing ToPixels(const std::string& job) {
  ByteStream in(Bytes(job));
  return ToPixels(in, 600, 600);
}

// Text pages as PNG with the system's letters (each glyph drawn once per
// size by the font engine, then blended), as the console program writes them.
void PageImagesWithLetters() {
  const std::shared_ptr<orvel::platform::GlyphRaster> raster = orvel::platform::GlyphRaster::Open();
  if (!raster) {
    std::printf("text pages as PNG with letters: skipped, the system has no font for them\n");
    return;
  }
  for (const auto& [dpi, pages] : {std::pair{150, 40}, std::pair{600, 10}}) {
    GlyphCache glyphs([raster](char32_t character, const GlyphStyle& style) {
      return raster->Draw(character, style.face, style.emX, style.emY);
    });
    const std::string job = TextJob(pages);
    ByteStream in(Bytes(job));
    uint64_t bytes = 0;
    int written = 0;
    const auto start = Clock::now();
    RenderToImages(in, RenderOptions{}, dpi, dpi, ImageFormat::Png, [&](int, const std::string& png) {
      bytes += png.size();
      ++written;
    }, &glyphs);
    const double seconds = Seconds(start);
    std::printf("text as %d-dpi PNG with letters: %d pages in %.2f s, %.1f pages/s, %.0f KiB a page\n", dpi, written,
                seconds, written / seconds, static_cast<double>(bytes) / 1024 / std::max(written, 1));
  }
}

void CompareWithGhostscript(const std::vector<std::string>& documents) {
  const auto dir = std::filesystem::temp_directory_path() / ("render-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<std::string> gs = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sPAPERSIZE=a4", "-r600"};
  for (const std::string& document : documents) {
    const std::string device = (dir / "page.prn").string();
    double seconds = 0;
    long peak = 0;
    auto arguments = gs;
    arguments.insert(arguments.end(), {"-sDEVICE=ljet4", "-sOutputFile=" + device, document});
    if (!RunMeasured(arguments, seconds, peak)) {
      std::printf("renderer against gs: skipped, gs (Debian's ghostscript) did not run\n");
      break;
    }
    std::ifstream file(device, std::ios::binary);
    const std::string job((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int runs = 5;
    double gsSeconds = 0;
    arguments = gs;
    arguments.insert(arguments.end(), {"-sDEVICE=pbmraw", "-sOutputFile=" + (dir / "gs.pbm").string(), document});
    for (int i = 0; i < runs; ++i) {
      if (!RunMeasured(arguments, seconds, peak)) return;
      gsSeconds += seconds / runs;
    }
    auto start = Clock::now();
    for (int i = 0; i < runs; ++i) ToPixels(job);
    const double oursPixels = Seconds(start) / runs;
    start = Clock::now();
    for (int i = 0; i < runs; ++i) ToPdf(job);
    const double oursPdf = Seconds(start) / runs;
    // gs's peak memory is not shown: a spawned child's count starts from its parent's.
    std::printf("%-12s gs: PostScript to 600-dpi PBM %6.1f ms; renderer, gs's LaserJet file: to 600-dpi pixels %6.1f ms, to PDF %6.1f ms\n",
                std::filesystem::path(document).filename().string().c_str(), gsSeconds * 1000, oursPixels * 1000, oursPdf * 1000);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = TextJob();
  {
    ByteStream in(Bytes(text));
    const auto start = Clock::now();
    PageRenderer renderer(in, RenderOptions{});
    const auto first = renderer.NextPage();
    std::printf("first page of a 1,000-page ESC/P job: %.2f ms (%zu items)\n", Seconds(start) * 1000, first ? first->items.size() : 0);
  }
  const Timing textPdf = ToPdf(text);
  std::printf("text to PDF: %d pages in %.2f s, %.0f pages/s\n", textPdf.pages, textPdf.seconds, textPdf.pages / textPdf.seconds);
  std::printf("peak memory after the text job (%.1f MiB of it the job): %.1f MiB\n", static_cast<double>(text.size()) / (1 << 20),
              static_cast<double>(PeakKiB(RUSAGE_SELF)) / 1024.0);
  ByteStream rasterIn{RasterJob(20)};
  const Timing rasterPdf = ToPdf(rasterIn, std::nullopt);
  std::printf("600-dpi raster to PDF: %d A4 pages in %.2f s, %.1f pages/s\n", rasterPdf.pages, rasterPdf.seconds, rasterPdf.pages / rasterPdf.seconds);
  ByteStream pixelsIn{RasterJob(5)};
  const Timing rasterPixels = ToPixels(pixelsIn, 600, 600);
  std::printf("600-dpi raster to 600-dpi pixels: %.1f pages/s\n", rasterPixels.pages / rasterPixels.seconds);
  PageImagesWithLetters();
  std::printf("peak memory: %.1f MiB\n", static_cast<double>(PeakKiB(RUSAGE_SELF)) / 1024.0);
  CompareWithGhostscript(std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}
