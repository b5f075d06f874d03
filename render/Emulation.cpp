/*
 * Defines the two paper sizes in page units and keeps an emulation's notes free of duplicates by
 * comparing their text.
 */
#include "render/Emulation.h"

#include <algorithm>

namespace orvel::render {

Paper PaperA4() { return {"A4", ToUnits(int64_t{2100}, 254), ToUnits(int64_t{2970}, 254)}; }
Paper PaperLetter() { return {"Letter", kUnitsPerInch * 17 / 2, kUnitsPerInch * 11}; }

void Emulation::NoteOnce(const std::string& note) {
  if (std::find(notes_.begin(), notes_.end(), note) == notes_.end()) notes_.push_back(note);
}

}  // namespace orvel::render
