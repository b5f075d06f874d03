/*
 * Turns a selection, held as an anchor and a caret in either order, into text. One walk over the
 * selected lines writes each line's columns to an ITextOut, and the sinks here count the
 * characters, gather them in a string or fill a given span. Length and content thus come from the
 * same walk and agree while the document, the selection and the line break stay the same.
 */
#include "manager/TextSelection.h"

#include <algorithm>
#include <stdexcept>

#include "manager/TextDocument.h"

namespace orvel {
namespace {

// Ends the writing by throwing TCountPassed once the count passes its limit.
struct TCountPassed {};

class TCountOut : public ITextOut {
 public:
  explicit TCountOut(std::size_t stopAfter) : stopAfter_(stopAfter) {}
  std::size_t Count = 0;
  void Write(std::u16string_view text) override {
    Count += text.size();
    // Write returns nothing, so throwing is what ends the walk early. Count already includes the
    // piece that passed the limit: with a limit of 10, pieces of 8 and 5 give 13.
    if (Count > stopAfter_) throw TCountPassed();
  }

 private:
  std::size_t stopAfter_;
};

class TStringOut : public ITextOut {
 public:
  std::u16string Text;
  void Write(std::u16string_view text) override { Text.append(text); }
};

class TSpanOut : public ITextOut {
 public:
  explicit TSpanOut(std::span<char16_t> text) : rest_(text) {}
  void Write(std::u16string_view text) override {
    // Checked before copying, so a piece that does not fit is not written in part; earlier pieces
    // stay in the span.
    if (text.size() > rest_.size()) throw std::logic_error("The selected text is longer than its space");
    std::copy(text.begin(), text.end(), rest_.begin());
    rest_ = rest_.subspan(text.size());
  }

 private:
  std::span<char16_t> rest_;
};

}  // namespace

void TTextSelection::Select(TTextPosition from, TTextPosition to) {
  anchor_ = from;
  caret_ = to;
}

void TTextSelection::SelectAll(const TTextDocument& document) {
  const std::size_t count = document.Lines().LineCount();
  // The earlier selection stays; count - 1 would wrap around here.
  if (count == 0) return;
  // To the last line's end, whatever its width: no scan of it is needed.
  Select({0, 0}, {count - 1, kAllColumns});
}

std::pair<TColumn, TColumn> TTextSelection::Columns(std::size_t line, TColumn length) const {
  if (!anchor_) return {0, 0};
  const TTextPosition start = std::min(*anchor_, caret_);
  const TTextPosition end = std::max(*anchor_, caret_);
  if (line < start.Line || line > end.Line) return {0, 0};
  const TColumn from = line == start.Line ? std::min(start.Column, length) : 0;
  const TColumn to = line == end.Line ? std::min(end.Column, length) : length;
  return {from, std::max(from, to)};
}

void TTextSelection::WriteText(const TTextDocument& document, std::u16string_view lineBreak, ITextOut& out) const {
  if (!anchor_) return;
  const std::size_t first = std::min(*anchor_, caret_).Line;
  const std::size_t last = std::max(*anchor_, caret_).Line;
  for (std::size_t line = first; line <= last && line < document.Lines().LineCount(); ++line) {
    // The window ends at the line's end, so no width is needed.
    const auto [from, to] = Columns(line, kAllColumns);
    // Written between lines only, so three lines get two breaks and none trails.
    if (line > first) out.Write(lineBreak);
    document.WriteText(out, line, from, to, TTabText::Tab);
  }
}

std::u16string TTextSelection::Text(const TTextDocument& document, std::u16string_view lineBreak) const {
  TStringOut out;
  out.Text.reserve(TextLength(document, lineBreak));
  WriteText(document, lineBreak, out);
  return std::move(out.Text);
}

std::size_t TTextSelection::TextLength(const TTextDocument& document, std::u16string_view lineBreak,
                                       std::size_t stopAfter) const {
  TCountOut out(stopAfter);
  try {
    WriteText(document, lineBreak, out);
  } catch (const TCountPassed&) {
  }
  return out.Count;
}

void TTextSelection::WriteText(const TTextDocument& document, std::u16string_view lineBreak,
                               std::span<char16_t> text) const {
  TSpanOut out(text);
  WriteText(document, lineBreak, out);
}

}  // namespace orvel
