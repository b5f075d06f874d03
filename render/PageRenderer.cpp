/*
 * Picks an emulation for the job's language and lets it fill one PageBuilder, whose page is handed
 * out on each successful NextPage call.
 */
#include "render/PageRenderer.h"

#include "render/EscpEmulation.h"
#include "render/PclEmulation.h"
#include "render/TextEmulation.h"

#include <vector>

namespace orvel::render {

namespace {

// Peeks without consuming, so the emulation still reads the job from its first byte.
Language Detect(ByteStream& in) {
  std::vector<uint8_t> head;
  for (size_t i = 0; i < 4096; ++i) {
    const int byte = in.Peek(i);
    if (byte < 0) break;
    head.push_back(static_cast<uint8_t>(byte));
  }
  return DetectLanguage(head);
}

}  // namespace

PageRenderer::PageRenderer(ByteStream& in, const RenderOptions& options)
    : in_(in),
      language_(options.language.value_or(Detect(in))),
      builder_(options.emulation.paper.width, options.emulation.paper.height) {
  switch (language_) {
    case Language::Text: emulation_ = std::make_unique<TextEmulation>(options.emulation); break;
    case Language::Pcl: emulation_ = std::make_unique<PclEmulation>(options.emulation); break;
    case Language::Escp: emulation_ = std::make_unique<EscpEmulation>(options.emulation); break;
    // A language without an emulation leaves emulation_ null, and ended_ keeps NextPage from using
    // it.
    default: ended_ = true; break;
  }
}

PageRenderer::~PageRenderer() = default;

std::optional<Page> PageRenderer::NextPage() {
  while (!ended_) {
    if (!emulation_->ReadPage(in_, builder_)) {
      ended_ = true;
      // Input that ends in mid-page still yields that last page.
      if (builder_.Empty()) return std::nullopt;
    }
    return builder_.Take();
  }
  return std::nullopt;
}

std::vector<std::string> PageRenderer::Notes() const {
  // This must return for each language the constructor gives no emulation, as emulation_ is null
  // then.
  if (!IsRendered(language_)) return {LanguageName(language_) + " is not shown as pages"};
  return emulation_->Notes();
}

}  // namespace orvel::render
