#pragma once
// A page image as a 1-bit PBM (P4): a pixel darker than mid-grey is black.
// The form printers' 1-bit pages are compared in.

#include "render/PageRaster.h"

#include <string>

namespace orvel::render {

std::string EncodePbm(const GreyImage& image);

}  // namespace orvel::render
