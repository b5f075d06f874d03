#pragma once
// One printer language: turns the bytes of a job into pages, one page per call.

#include "render/ByteStream.h"
#include "render/CharacterTables.h"
#include "render/PageModel.h"

#include <string>
#include <vector>

namespace orvel::render {

struct Paper {
  const char* name;
  int32_t width;  // page units
  int32_t height;
};

Paper PaperA4();
Paper PaperLetter();

struct EmulationOptions {
  Paper paper = PaperA4();
  CharacterTable table = CharacterTable::Pc437;  // where the job selects none
};

class Emulation {
 public:
  virtual ~Emulation() = default;
  // Reads until one page is complete or the job ends, into `page` (which
  // holds the previous page's size). Returns false when the job ended.
  virtual bool ReadPage(ByteStream& in, PageBuilder& page) = 0;
  // What this emulation met and could not show, once each.
  const std::vector<std::string>& Notes() const { return notes_; }

 protected:
  void NoteOnce(const std::string& note);

 private:
  std::vector<std::string> notes_;
};

}  // namespace orvel::render
