#pragma once
// Writes pages as PDF as they come, holding one page at a time: text as
// text in the base fonts Courier (fixed) and Helvetica (proportional) with
// a ToUnicode map, so that a reader copies and finds the job's words;
// bitmaps as image masks compressed with Flate. The same pages give the
// same bytes on every system (nothing of time or place is written).

#include "render/PageModel.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace orvel::render {

class PdfWriter {
 public:
  explicit PdfWriter(std::ostream& out);
  void AddPage(const Page& page);
  // Writes the page tree, catalog and cross-reference table.
  void Finish();

 private:
  int Begin();  // starts the next object; returns its number
  void WriteStream(int object, const std::string& dictionary, const std::string& data);
  int Reserve();

  std::ostream& out_;
  std::vector<uint64_t> offsets_;  // by object number - 1
  std::vector<int> pages_;
  uint64_t written_ = 0;
};

}  // namespace orvel::render
