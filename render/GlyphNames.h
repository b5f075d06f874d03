#pragma once
// The PostScript glyph name of a character, as PDF's base fonts know it
// ("aogonek"), or "uniXXXX" for the rest.

#include <string>

namespace orvel::render {

std::string GlyphName(char32_t character);

}  // namespace orvel::render
