#pragma once
// The Qt font of a font description, and a window's border: the one place
// where the Qt windows turn these parts of a description into Qt's values.

#include <QFont>
#include <QSize>

class QWidget;

#include "manager/FormDescriptions.h"

namespace orvel {

// By its character height in pixels.
QFont PixelFont(const TFontDescription& font);

// Sets the window's flags and the size of its inside: a dialog's border has
// no minimize or maximize box and cannot be resized.
void ApplyBorder(QWidget* form, TBorder border, QSize size);

}  // namespace orvel
