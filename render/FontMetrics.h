#pragma once
// Widths of the two families pages are drawn in: the fixed family (every
// character 600/1000 of the body size, Courier's) and the proportional one
// (Helvetica's widths, in 1/1000 of the body size).

#include "render/PageModel.h"

namespace orvel::render {

int ProportionalWidth(char32_t character);
inline int FamilyWidth(FontFamily family, char32_t character) {
  return family == FontFamily::Fixed ? 600 : ProportionalWidth(character);
}

}  // namespace orvel::render
