#include "manager/qt/PagePainter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <QFont>
#include <QImage>
#include <QPrinter>

#include "manager/PreviewFormDescription.h"

namespace orvel {
namespace {

QColor ColorOf(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

QRect RectOf(const TDeviceBox& box) { return {box.Left, box.Top, box.Width, box.Height}; }

QFont FontOf(const TDrawnText& text) {
  QFont font(text.Family == render::FontFamily::Fixed ? kPreviewForm.FixedFace : kPreviewForm.ProportionalFace);
  font.setPixelSize(text.PixelHeight);
  font.setBold(text.Bold);
  font.setItalic(text.Italic);
  font.setStretch(std::clamp(static_cast<int>(text.WidthScale * 100 + 0.5), 1, 4000));
  font.setKerning(false);
  return font;
}

void Paint(QPainter& painter, const TDrawnText& text) {
  painter.setFont(FontOf(text));
  painter.setPen(ColorOf(text.Color));
  for (std::size_t i = 0; i < text.Text.size(); ++i) {
    // A pair of surrogates is one character, drawn at its first place.
    const bool pair = QChar::isHighSurrogate(text.Text[i]) && i + 1 < text.Text.size();
    const QString character = QString::fromUtf16(text.Text.data() + i, pair ? 2 : 1);
    painter.drawText(QPoint(text.CharacterX[i], text.Baseline), character);
    if (pair) ++i;
  }
  if (text.Underline.Width > 0) painter.fillRect(RectOf(text.Underline), ColorOf(text.Color));
}

}  // namespace

// The set bits in the bitmap's colour, the rest transparent.
QImage DotsOf(const TDrawnBitmap& drawn) {
  const render::Bitmap& bitmap = *drawn.Bitmap;
  QImage image(bitmap.width, bitmap.height, QImage::Format_Mono);
  image.setColorTable({qRgba(255, 255, 255, 0), 0xFF000000u | bitmap.color});
  const std::size_t stride = bitmap.Stride();
  for (int row = 0; row < bitmap.height; ++row)
    std::memcpy(image.scanLine(row), bitmap.bits.data() + static_cast<std::size_t>(row) * stride, stride);
  return image;
}

QImage CoverImageOf(const TDrawnBitmap& drawn) {
  const TCoverImage cover = CoverOf(*drawn.Bitmap, drawn.Target.Width, drawn.Target.Height);
  QImage image(cover.Width, cover.Height, QImage::Format_ARGB32_Premultiplied);
  const QColor color = ColorOf(drawn.Bitmap->color);
  for (int y = 0; y < cover.Height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < cover.Width; ++x) {
      const int alpha = cover.Cover[static_cast<std::size_t>(y) * static_cast<std::size_t>(cover.Width) + static_cast<std::size_t>(x)];
      line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
    }
  }
  return image;
}

void PaintDrawing(QPainter& painter, const TPageDrawing& drawing, const TBitmapImages& images) {
  painter.fillRect(RectOf(drawing.Sheet), Qt::white);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const TDrawnItem& item : drawing.Items) {
    if (const auto* fill = std::get_if<TDrawnFill>(&item)) {
      painter.fillRect(RectOf(fill->Box), ColorOf(fill->Color));
    } else if (const auto* bitmap = std::get_if<TDrawnBitmap>(&item)) {
      painter.drawImage(RectOf(bitmap->Target), images(*bitmap));
    } else {
      Paint(painter, std::get<TDrawnText>(item));
    }
  }
}

TPrintJob::TPrintJob(QPrinter& printer) : printer_(printer) { printer_.setFullPage(true); }

TPrintJob::~TPrintJob() {
  if (!painter_.isActive()) return;
  printer_.abort();
  painter_.end();
}

void TPrintJob::Print(const render::Page& page) {
  const bool started = printed_ == 0 ? painter_.begin(&printer_) : printer_.newPage();
  if (!started) throw std::runtime_error("Cannot print to " + printer_.printerName().toStdString());
  const int dpi = printer_.resolution();
  PaintDrawing(painter_, DrawPage(std::make_shared<const render::Page>(page), dpi, dpi), DotsOf);
  ++printed_;
}

void TPrintJob::End() {
  if (painter_.isActive() && !painter_.end())
    throw std::runtime_error("Cannot print to " + printer_.printerName().toStdString());
}

int PrintPages(QPrinter& printer, TPagePass& pages) {
  const int first = printer.fromPage();
  const int last = printer.toPage();
  TPrintJob job(printer);
  while (auto page = pages.Next()) {
    const int number = pages.Count();
    if (first > 0 && number < first) continue;
    if (last > 0 && number > last) break;
    job.Print(*page);
  }
  job.End();
  return job.Printed();
}

}  // namespace orvel
