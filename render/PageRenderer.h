#pragma once
// Turns one job's bytes into pages, one page per call, in the emulation its
// first bytes name or the one the caller chose. Only the bytes up to the
// page asked for are read, and only that page is held.

#include "render/ByteStream.h"
#include "render/Emulation.h"
#include "render/LanguageDetect.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvel::render {

struct RenderOptions {
  std::optional<Language> language;  // chosen by the job's first bytes when unset
  EmulationOptions emulation;
};

class PageRenderer {
 public:
  PageRenderer(ByteStream& in, const RenderOptions& options);
  ~PageRenderer();

  // The next page, or nothing at the end of the job.
  std::optional<Page> NextPage();
  Language UsedLanguage() const { return language_; }
  // What the job holds that is not shown: "PCL XL is not shown as pages".
  std::vector<std::string> Notes() const;

 private:
  ByteStream& in_;
  Language language_;
  std::unique_ptr<Emulation> emulation_;
  PageBuilder builder_;
  bool ended_ = false;
};

}  // namespace orvel::render
