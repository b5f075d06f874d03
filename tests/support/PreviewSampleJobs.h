#pragma once
// The jobs the print preview's pictures show on both systems: a plain text
// stock list, an ESC/P invoice with its attributes and a PCL raster image.

#include <cmath>
#include <cstddef>
#include <string>

namespace orvel::test {

inline std::string TextJob() {
  std::string text = "STOCK LIST                                     2026-12-15\r\n\r\n";
  for (int shelf = 1; shelf <= 12; ++shelf)
    text += "shelf " + std::to_string(shelf) + "\tpaper A4 80 g\t" + std::to_string(40 * shelf) + " reams\r\n";
  return text + "\r\nend of list\r\n\f";
}

// The Polish letters in the viewer's code page (Windows-1250, as the job
// selects no table); double width, bold, italic, underline, condensed and a
// rule.
inline std::string EscpJob() {
  using namespace std::string_literals;
  std::string job = "\x1b@"s;
  job += "\x1bW\x01" "INVOICE 2026/1187" "\x1bW\x00" "\r\n\r\n"s;
  job += "\x1b" "EZak\xb3" "ad Us\xb3" "ug Drukarskich" "\x1b" "F, " "\x1b" "4" "\xa3\xf3" "d\x9f" ", ul. "
         "\x8f" "wirki i Wigury 7" "\x1b" "5" "\r\n\r\n"s;
  job += "\x1b-\x01" "item                 qty    price     total" "\x1b-\x00" "\r\n"s;
  job += "toner                  2   310.00    620.00\r\nbinding               12     4.50     54.00\r\n";
  job += std::string(44, '-') + "\r\n";
  job += "\x1b" "Etotal                                 674.00" "\x1b" "F\r\n\r\n";
  job += "\x0f" "Condensed: thank you for your order. Payment within 14 days." "\x12" "\r\n\f";
  return job;
}

// A filled circle and a frame at 300 dots per inch under a line of text.
inline std::string RasterJob() {
  std::string job = "\x1b" "E\x1b&l26A\x1b(10U\x1b(s0p10h12v0s0b3T";
  job += "\x1b*p300x300YRaster image, 300 dpi:";
  job += "\x1b*p300x400Y\x1b*t300R\x1b*r1A";
  constexpr int kSize = 600;
  for (int y = 0; y < kSize; ++y) {
    std::string row(kSize / 8, '\0');
    for (int x = 0; x < kSize; ++x) {
      const double dx = x - kSize / 2.0, dy = y - kSize / 2.0;
      const bool frame = x < 6 || y < 6 || x >= kSize - 6 || y >= kSize - 6;
      const bool circle = std::hypot(dx, dy) < kSize * 0.4 && (std::hypot(dx, dy) > kSize * 0.3 || (x / 20 + y / 20) % 2);
      if (frame || circle) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    }
    job += "\x1b*b" + std::to_string(row.size()) + "W" + row;
  }
  return job + "\x1b*rB\x0c\x1b" "E";
}

}  // namespace orvel::test
