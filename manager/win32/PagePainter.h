#pragma once
// Draws a page's drawing with GDI, on the screen or on a printer, and prints
// a job's pages one by one.

#include <windows.h>

#include <string>

#include "manager/PageDrawing.h"
#include "render/PageModel.h"

namespace orvel {

// screen: bitmaps drawn as the share of their dots each pixel covers; on a
// printer each dot becomes a block of whole pixels where the resolutions divide.
void PaintDrawing(HDC dc, const TPageDrawing& drawing, bool screen);

// A print job on a printer's device context, a page at a time, each page at
// the printer's resolution at its paper's top left corner. Cancelled unless
// ended. The device context stays its owner's.
class TPrintJob {
 public:
  TPrintJob(HDC printer, std::wstring title);
  ~TPrintJob();
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  void Print(const render::Page& page);
  // Sends the job to the printer.
  void End();
  int Printed() const { return printed_; }

 private:
  HDC printer_;
  const std::wstring title_;
  bool started_ = false;
  int printed_ = 0;
};

}  // namespace orvel
