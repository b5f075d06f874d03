#pragma once
// The viewer's text pane as a Win32 child window: it draws the lines of a
// TTextDocument itself and decodes only the lines on screen, so a printout
// of a hundred megabytes shows at once (an EDIT control would have to hold
// all of it). Lines are shown without wrapping in a fixed-pitch font, one
// column a character; a page break is a dotted rule under its line. Text is
// selected with the mouse (Ctrl+A: all) and copied with Ctrl+C or WM_COPY as
// CF_UNICODETEXT; it cannot be edited. The window owns this object, which
// goes away with it. Used on the GUI thread only.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "manager/TextDocument.h"
#include "manager/TextSelection.h"

namespace orvel {

class TTextPane {
 public:
  // Creates the pane as a child of parent, showing document.
  static TTextPane& Create(HWND parent, int id, std::shared_ptr<const TTextDocument> document);
  // The pane behind a window made by Create; nullptr for any other window.
  static TTextPane* FromHandle(HWND window);

  HWND Handle() const { return window_; }

  // After the document's bytes were replaced: back to the top, nothing selected.
  void DocumentReplaced();
  // After lines were added or the way they show changed.
  void DocumentChanged();
  // Scrolls so that the column of the line is on screen, the line near the top.
  void ShowPosition(std::size_t line, std::size_t column);

  std::size_t LineCount() const { return document_->Lines().LineCount(); }
  // The line as it is shown.
  std::u16string LineText(std::size_t index) const;
  // The first line on screen, and how many lines the pane shows.
  std::size_t TopLine() const { return top_; }
  std::size_t VisibleLines() const;
  // The first line drawn by the last paint, and how many lines it drew.
  std::size_t PaintedTop() const { return paintedTop_; }
  std::size_t PaintedLines() const { return paintedLines_; }

  // The size of one character cell, in pixels; the first line starts
  // kMargin pixels from the top left corner.
  int LineHeight() const { return lineHeight_; }
  int CharWidth() const { return charWidth_; }
  static constexpr int kMargin = 2;

  using TPosition = TTextPosition;
  void Select(TPosition from, TPosition to);
  void SelectAll();
  // The selected characters as shown, lines joined by CR LF.
  std::u16string SelectedText() const;
  // Puts the selection on the clipboard; nothing when nothing is selected.
  void CopyToClipboard() const;

 private:
  TTextPane(std::shared_ptr<const TTextDocument> document);
  ~TTextPane();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void Paint();
  void DrawLine(HDC dc, std::size_t index, int y, int width);
  void UpdateScrollBars();
  void ScrollTo(std::size_t top, std::size_t leftColumn);
  void VerticalScroll(WORD request);
  void HorizontalScroll(WORD request);
  bool KeyDown(WPARAM key);
  TPosition PositionAt(int x, int y) const;
  std::size_t MaxTop() const;
  std::size_t VisibleColumns() const;
  std::size_t ContentColumns() const;

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::shared_ptr<const TTextDocument> document_;
  int lineHeight_ = 16;
  int charWidth_ = 8;
  std::size_t top_ = 0;
  std::size_t leftColumn_ = 0;
  // The widest line drawn so far, in columns: tabs and tokens can make a
  // line wider than its bytes.
  std::size_t widestDrawn_ = 0;
  std::size_t paintedTop_ = 0;
  std::size_t paintedLines_ = 0;
  TTextSelection selection_;
  bool selecting_ = false;
};

}  // namespace orvel
