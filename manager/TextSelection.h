#pragma once
// What a text pane has selected: from where the mouse went down (the
// anchor) to where it is now (the caret), in lines and columns of the
// document as shown. The panes of both toolkits keep one and only draw it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvel {

class TTextDocument;

// A place between two characters: the line and the characters before it.
struct TTextPosition {
  std::size_t Line = 0;
  std::size_t Column = 0;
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

  // The selected columns of one line of length columns; empty when none are.
  std::pair<std::size_t, std::size_t> Columns(std::size_t line, std::size_t length) const;
  // The selected characters as shown, lines joined by lineBreak.
  std::u16string Text(const TTextDocument& document, std::u16string_view lineBreak) const;

 private:
  std::optional<TTextPosition> anchor_;
  TTextPosition caret_;
};

}  // namespace orvel
