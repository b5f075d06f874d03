#include "manager/qt/PixelFont.h"

namespace orvel {

QFont PixelFont(const TFontDescription& description) {
  QFont font(QString::fromUtf8(description.Family));
  font.setStyleHint(description.FixedPitch ? QFont::TypeWriter : QFont::SansSerif);
  font.setFixedPitch(description.FixedPitch);
  font.setPixelSize(description.PixelHeight);
  font.setBold(description.Bold);
  return font;
}

}  // namespace orvel
