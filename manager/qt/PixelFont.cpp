#include "manager/qt/PixelFont.h"

#include <QWidget>

namespace orvel {

QFont PixelFont(const TFontDescription& description) {
  QFont font(QString::fromUtf8(description.Family));
  font.setStyleHint(description.FixedPitch ? QFont::TypeWriter : QFont::SansSerif);
  font.setFixedPitch(description.FixedPitch);
  font.setPixelSize(description.PixelHeight);
  font.setBold(description.Bold);
  if (!description.Smoothed) font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

void ApplyBorder(QWidget* form, TBorder border, QSize size) {
  if (border == TBorder::Dialog) {
    form->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    form->setFixedSize(size);
  } else {
    form->setWindowFlags(Qt::Window);
    form->resize(size);
  }
}

}  // namespace orvel
