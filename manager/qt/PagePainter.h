#pragma once
// Draws a page's drawing with a QPainter, on the screen or on a printer, and
// prints a job's pages.

#include <functional>

#include <QImage>
#include <QPainter>

#include "manager/PageDrawing.h"
#include "manager/PagePass.h"

class QPrinter;

namespace orvel {

// The image a bitmap of the drawing is drawn from, stretched over its target.
using TBitmapImages = std::function<QImage(const TDrawnBitmap&)>;

// The bitmap's dots as they are: on a printer each dot becomes a block of
// whole pixels where the resolutions divide.
QImage DotsOf(const TDrawnBitmap& bitmap);
// The bitmap at its target's size, each pixel as opaque as the share of
// dots it covers: for the screen.
QImage CoverImageOf(const TDrawnBitmap& bitmap);

void PaintDrawing(QPainter& painter, const TPageDrawing& drawing, const TBitmapImages& images);

// A print job on a printer, a page at a time, each page at the printer's
// resolution at the top left corner of its paper. Cancelled unless ended.
class TPrintJob {
 public:
  explicit TPrintJob(QPrinter& printer);
  ~TPrintJob();
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  void Print(const render::Page& page);
  // Sends the job to the printer.
  void End();
  int Printed() const { return printed_; }

 private:
  QPrinter& printer_;
  QPainter painter_;
  int printed_ = 0;
};

// Prints the pages of the printer's page range (all when it has none) at
// its resolution, each at the top left corner of its paper; returns how
// many were printed.
int PrintPages(QPrinter& printer, TPagePass& pages);

}  // namespace orvel
