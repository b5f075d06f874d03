// OrvelRenderJob: renders a job file's pages.
//   OrvelRenderJob JOB [--language text|pcl|escp] [--paper a4|letter] [--table 437|850|852|8859-2|1250]
//                      (--pdf OUT.pdf | --png PREFIX --dpi N | --pbm PREFIX --dpi X[xY])
// Writes PREFIX-1.png, PREFIX-2.png ... (or .pbm); prints the emulation, the
// page count and what was not shown on standard error.

#include "render/PageRaster.h"
#include "render/PageRenderer.h"
#include "render/RenderJob.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

using namespace orvel::render;

// Packs pixels eight to a byte with the leftmost in the high bit, where 1 is black: grey below 128
// sets the bit. A width of 10 takes (10 + 7) / 8 = 2 bytes, the last 6 bits staying 0.
bool WritePbm(const GreyImage& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << image.width << ' ' << image.height << '\n';
  std::string row((static_cast<size_t>(image.width) + 7) / 8, '\0');
  for (int32_t y = 0; y < image.height; ++y) {
    // The row buffer is reused and bits are only ever set, so it must be cleared for each row.
    std::fill(row.begin(), row.end(), '\0');
    for (int32_t x = 0; x < image.width; ++x) {
      if (image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] < 128) {
        row[static_cast<size_t>(x) / 8] = static_cast<char>(row[static_cast<size_t>(x) / 8] | (0x80 >> (x % 8)));
      }
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

int Usage() {
  std::cerr << "usage: OrvelRenderJob JOB [--language text|pcl|escp] [--paper a4|letter]\n"
               "       [--table 437|850|852|8859-2|1250] (--pdf OUT | --png PREFIX --dpi N | --pbm PREFIX --dpi X[xY])\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  RenderOptions options;
  std::string pdf, png, pbm;
  int dpiX = 150, dpiY = 150;
  // Options come in pairs of key and value after the job's path, so the index moves by two.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--language") {
      // A value other than text and pcl selects Escp.
      options.language = value == "text" ? Language::Text : value == "pcl" ? Language::Pcl : Language::Escp;
    } else if (key == "--paper") {
      options.emulation.paper = value == "letter" ? PaperLetter() : PaperA4();
    } else if (key == "--table") {
      options.emulation.table = value == "850" ? CharacterTable::Pc850 : value == "852" ? CharacterTable::Pc852
                              : value == "8859-2" ? CharacterTable::Iso8859_2 : value == "1250" ? CharacterTable::Windows1250
                              : CharacterTable::Pc437;
    } else if (key == "--pdf") {
      pdf = value;
    } else if (key == "--png") {
      png = value;
    } else if (key == "--pbm") {
      pbm = value;
    } else if (key == "--dpi") {
      // A single number such as 300 matches one field and serves both ways; 360x180 fills both.
      if (std::sscanf(value.c_str(), "%dx%d", &dpiX, &dpiY) == 1) dpiY = dpiX;
      if (dpiX < 1 || dpiY < 1 || dpiX > 2400 || dpiY > 2400) return Usage();
    } else {
      return Usage();
    }
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << "Cannot open " << argv[1] << ": " << std::strerror(errno) << '\n';
    return 1;
  }
  // gcount tells how many bytes were really read, fewer than asked at the end of the file. The
  // lambda holds file by reference, so file must outlive the stream.
  ByteStream in([&file](std::span<uint8_t> buffer) {
    file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    return static_cast<size_t>(file.gcount());
  });
  RenderSummary summary;
  if (!pdf.empty()) {
    std::ofstream out(pdf, std::ios::binary);
    summary = RenderToPdf(in, options, out);
    // RenderToPdf flushes the stream at its end, so this test also sees errors from the last
    // bytes.
    if (!out) {
      std::cerr << "Cannot write " << pdf << '\n';
      return 1;
    }
  } else if (!png.empty()) {
    bool written = true;
    // Only the first number of --dpi counts here, as PNG pages use one resolution for both
    // directions.
    summary = RenderToPng(in, options, dpiX, [&](int page, const std::string& bytes) {
      std::ofstream out(png + "-" + std::to_string(page) + ".png", std::ios::binary);
      // The write stands before the && so that it runs even after an earlier page failed; once
      // false, the flag stays false.
      written = static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) && written;
    });
    if (!written) return 1;
  } else {
    // This branch also serves a run with no output option: pages are then read and counted, and
    // their notes gathered, without being rasterized.
    PageRenderer renderer(in, options);
    while (auto page = renderer.NextPage()) {
      ++summary.pages;
      if (!pbm.empty() && !WritePbm(RasterizePage(*page, dpiX, dpiY), pbm + "-" + std::to_string(summary.pages) + ".pbm")) return 1;
      for (const auto& note : page->notes) summary.notes.push_back("page " + std::to_string(summary.pages) + ": " + note);
    }
    summary.language = renderer.UsedLanguage();
    for (const auto& note : renderer.Notes()) summary.notes.push_back(note);
  }
  std::cerr << LanguageName(summary.language) << ", " << summary.pages << " pages\n";
  for (const auto& note : summary.notes) std::cerr << note << '\n';
  return 0;
}
