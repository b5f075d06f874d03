#pragma once
// The Qt font of a font description.

#include <QFont>

#include "manager/FormDescriptions.h"

namespace orvel {

// By its character height in pixels.
QFont PixelFont(const TFontDescription& font);

}  // namespace orvel
