#include "manager/TextSelection.h"

#include <algorithm>

#include "manager/TextDocument.h"

namespace orvel {

void TTextSelection::Select(TTextPosition from, TTextPosition to) {
  anchor_ = from;
  caret_ = to;
}

void TTextSelection::SelectAll(const TTextDocument& document) {
  const std::size_t count = document.Lines().LineCount();
  if (count == 0) return;
  Select({0, 0}, {count - 1, document.DisplayLine(count - 1).Text.size()});
}

std::pair<std::size_t, std::size_t> TTextSelection::Columns(std::size_t line, std::size_t length) const {
  if (!anchor_) return {0, 0};
  const TTextPosition start = std::min(*anchor_, caret_);
  const TTextPosition end = std::max(*anchor_, caret_);
  if (line < start.Line || line > end.Line) return {0, 0};
  const std::size_t from = line == start.Line ? std::min(start.Column, length) : 0;
  const std::size_t to = line == end.Line ? std::min(end.Column, length) : length;
  return {from, std::max(from, to)};
}

std::u16string TTextSelection::Text(const TTextDocument& document, std::u16string_view lineBreak) const {
  std::u16string text;
  if (!anchor_) return text;
  const std::size_t first = std::min(*anchor_, caret_).Line;
  const std::size_t last = std::max(*anchor_, caret_).Line;
  for (std::size_t line = first; line <= last && line < document.Lines().LineCount(); ++line) {
    const std::u16string shown = document.DisplayLine(line).Text;
    const auto [from, to] = Columns(line, shown.size());
    if (line > first) text += lineBreak;
    text.append(shown, from, to - from);
  }
  return text;
}

}  // namespace orvel
