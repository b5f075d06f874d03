#pragma once
// A grey page image as PNG (8-bit grey, zlib-compressed, no filter).

#include "render/PageRaster.h"

#include <string>

namespace orvel::render {

std::string EncodePng(const GreyImage& image);

}  // namespace orvel::render
