#pragma once
// One pass over a job's pages from its first: the job's bytes come through a
// pipe from their writer, the renderer reads them as far as the page asked
// for. Printing, saving and the preview's worker each take their own.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/BytePipe.h"
#include "render/PageRenderer.h"

namespace orvel {

class TPagePass {
 public:
  TPagePass(const TBytePipe::TWriter& writer, const render::RenderOptions& options);
  ~TPagePass();
  TPagePass(const TPagePass&) = delete;
  TPagePass& operator=(const TPagePass&) = delete;

  // The next page; none at the job's end.
  std::optional<render::Page> Next();
  // Pages given so far.
  int Count() const { return count_; }
  render::Language UsedLanguage() const { return renderer_.UsedLanguage(); }
  // At the end: what the job holds that is not shown, and the writer's
  // problem with its bytes when they were read to their end.
  std::vector<std::string> EndNotes();

 private:
  TBytePipe pipe_;
  render::ByteStream stream_;
  render::PageRenderer renderer_;
  int count_ = 0;
};

}  // namespace orvel
