#pragma once
// What a text pane has selected: from where the mouse went down (the
// anchor) to where it is now (the caret), in lines and columns of the
// document as shown. The panes of both toolkits keep one and only draw it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "manager/TextLayout.h"

namespace orvel {

class TTextDocument;

// A place between two characters: the line and the characters before it.
struct TTextPosition {
  std::size_t Line = 0;
  TColumn Column = 0;
  friend auto operator<=>(const TTextPosition&, const TTextPosition&) = default;
};

class TTextSelection {
 public:
  void Clear() { anchor_.reset(); }
  void Select(TTextPosition from, TTextPosition to);
  // Every character of the document; nothing when it has no lines.
  void SelectAll(const TTextDocument& document);
  // Moves the caret and keeps the anchor, as dragging does.
  void MoveCaret(TTextPosition to) { caret_ = to; }
  bool Active() const { return anchor_.has_value(); }
  // The selection's ends in the document's order; while Active.
  TTextPosition First() const { return std::min(*anchor_, caret_); }
  TTextPosition Last() const { return std::max(*anchor_, caret_); }

  // The selected columns of one line of length columns; empty when none are.
  std::pair<TColumn, TColumn> Columns(std::size_t line, TColumn length) const;

  // The selected characters as shown, lines joined by lineBreak; a tab that
  // is selected whole is copied as the tab it is. Writes them out, one line
  // at a time.
  void WriteText(const TTextDocument& document, std::u16string_view lineBreak, ITextOut& out) const;
  // The same as one string; and its length, so that a caller can write it
  // straight into memory of its own (a selection may be hundreds of
  // megabytes).
  std::u16string Text(const TTextDocument& document, std::u16string_view lineBreak) const;
  // Counting stops once the length passes stopAfter: a selection of a whole
  // large file is not measured to its end only to be refused.
  std::size_t TextLength(const TTextDocument& document, std::u16string_view lineBreak,
                         std::size_t stopAfter = SIZE_MAX) const;
  // Fills text, which has TextLength's size.
  void WriteText(const TTextDocument& document, std::u16string_view lineBreak, std::span<char16_t> text) const;

 private:
  std::optional<TTextPosition> anchor_;
  TTextPosition caret_;
};

}  // namespace orvel
