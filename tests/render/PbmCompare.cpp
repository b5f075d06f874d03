// PbmCompare EXPECTED.pbm ACTUAL.pbm DX DY: compares two 1-bit pages, the
// actual one moved by (DX, DY) pixels, over the expected page's area (a
// pixel outside a page is white). Prints the count of differing pixels and
// their bounding box; exits 0 when none differ, 1 when some do, 2 on error.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Pbm {
  long width = 0;
  long height = 0;
  std::vector<unsigned char> bits;
  bool Black(long x, long y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const auto stride = static_cast<size_t>((width + 7) / 8);
    return (bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
  }
};

bool Read(const char* path, Pbm& pbm) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (magic != "P4") return false;
  long* fields[] = {&pbm.width, &pbm.height};
  for (long* field : fields) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> *field;
  }
  in.get();
  pbm.bits.resize(static_cast<size_t>((pbm.width + 7) / 8 * pbm.height));
  in.read(reinterpret_cast<char*>(pbm.bits.data()), static_cast<std::streamsize>(pbm.bits.size()));
  return static_cast<bool>(in) && pbm.width > 0 && pbm.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Pbm expected, actual;
  if (argc != 5 || !Read(argv[1], expected) || !Read(argv[2], actual)) {
    std::cerr << "usage: PbmCompare EXPECTED.pbm ACTUAL.pbm DX DY (two P4 files)\n";
    return 2;
  }
  const long dx = std::atol(argv[3]), dy = std::atol(argv[4]);
  long count = 0, left = expected.width, top = expected.height, right = -1, bottom = -1;
  for (long y = 0; y < expected.height; ++y) {
    for (long x = 0; x < expected.width; ++x) {
      if (expected.Black(x, y) == actual.Black(x - dx, y - dy)) continue;
      ++count;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  std::cout << count << " pixels differ";
  if (count > 0) std::cout << " within x " << left << ".." << right << ", y " << top << ".." << bottom;
  std::cout << '\n';
  return count == 0 ? 0 : 1;
}
