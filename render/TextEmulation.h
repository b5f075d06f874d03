#pragma once
// Plain text as a line printer prints it: 66 lines of 10 characters per inch
// at 6 lines per inch, centred on the paper; CR, LF (a new line), FF (a new
// page), tabs every 8 columns, a line longer than the paper goes on below.

#include "render/Emulation.h"

namespace orvel::render {

class TextEmulation : public Emulation {
 public:
  explicit TextEmulation(const EmulationOptions& options);
  bool ReadPage(ByteStream& in, PageBuilder& page) override;

 private:
  bool NewLine();  // true when the page is full

  EmulationOptions options_;
  int32_t left_ = 0;
  int32_t top_ = 0;
  int column_ = 0;
  int line_ = 0;
  int columns_ = 80;
  int pending_ = -1;
};

}  // namespace orvel::render
