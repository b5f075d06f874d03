/*
 * Gives a character's width in the proportional family: a table covers printable ASCII, a switch
 * covers Polish letters and í, and 556 stands for the rest, so any code point gets a positive
 * width.
 */
#include "render/FontMetrics.h"

namespace orvel::render {

namespace {

// Helvetica, space (0x20) to tilde (0x7E).
constexpr short kHelvetica[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};

}  // namespace

int ProportionalWidth(char32_t character) {
  // The table starts at the space, so 'A' (0x41) reads entry 33, which is 667.
  if (character >= 0x20 && character <= 0x7E) return kHelvetica[character - 0x20];
  // Letters with accents take their base letter's width closely enough.
  switch (character) {
    case U'\u0105': case U'\u0119': return 556;
    case U'\u0142': case U'\u00ED': return 222;
    // One figure serves three letters whose bases differ: A and E are 667, C is 722.
    case U'\u0104': case U'\u0106': case U'\u0118': return 700;
    case U'\u0141': return 556;
    case U'\u015B': case U'\u017A': case U'\u017C': case U'\u0107': return 500;
    case U'\u015A': return 667;
    case U'\u0179': case U'\u017B': return 611;
    default: return 556;
  }
}

}  // namespace orvel::render
