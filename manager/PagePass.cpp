/*
 * Chains pipe, stream and renderer, each reading from the one before, and counts the pages given.
 */
#include "manager/PagePass.h"

namespace orvel {

TPagePass::TPagePass(const TBytePipe::TWriter& writer, const render::RenderOptions& options)
    : pipe_(writer),
      stream_([this](std::span<std::uint8_t> into) { return pipe_.Read(into); }),
      renderer_(stream_, options) {}

TPagePass::~TPagePass() = default;

std::optional<render::Page> TPagePass::Next() {
  auto page = renderer_.NextPage();
  if (page) ++count_;
  return page;
}

std::vector<std::string> TPagePass::EndNotes() {
  std::vector<std::string> notes = renderer_.Notes();
  // A pass left before the stream's end returns the renderer's notes alone.
  if (stream_.AtEnd())
    if (auto problem = pipe_.Problem()) notes.push_back(*problem);
  return notes;
}

}  // namespace orvel
