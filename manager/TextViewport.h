#pragma once
// The viewer's text pane without a toolkit: which lines and columns of a
// TTextDocument are on screen, how the pane scrolls for keys, the wheel and
// its scroll bars, where a point falls, what is selected and what is drawn
// in which order. A toolkit's pane hands it its size, its font's cell and the
// operator's input, and draws what it is told. Pixel arithmetic is 64-bit:
// only coordinates on screen (or just beside it) reach the toolkit, however
// far to the right the pane has scrolled. Used on the GUI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manager/ServiceStateDisplay.h"
#include "manager/TextCopy.h"
#include "manager/TextDocument.h"
#include "manager/TextSelection.h"

namespace orvel {

// A scroll bar in the toolkit's int: positions 0 to Maximum, Page of them on
// screen. A range beyond what an int holds is shown scaled down.
struct TScrollBarState {
  int Maximum = 0;
  int Page = 1;
  int Position = 0;
  friend bool operator==(const TScrollBarState&, const TScrollBarState&) = default;
};

// Pixels within the pane, from Left and Top up to Right and Bottom.
struct TPixelRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TPixelRect&, const TPixelRect&) = default;
};

// What the pane's toolkit window does for the viewport.
class ITextPaneView {
 public:
  virtual void Repaint() = 0;
  virtual void ShowScrollBars(const TScrollBarState& vertical, const TScrollBarState& horizontal) = 0;
  // The toolkit's own buffer for a copied text of length units, so that a
  // copy of many megabytes is not held twice on its way to the clipboard.
  // It may be filled on a worker, and stays untouched until it is put on
  // the clipboard (filled) or dropped by EndClipboardText.
  virtual std::span<char16_t> NewClipboardText(std::size_t length) = 0;
  virtual void EndClipboardText(bool filled) = 0;
  // While on, the toolkit calls TTextViewport::Tick about every 100 ms.
  virtual void SetTicking(bool on) = 0;
  // How far a copy, or the measuring of a long line, has come, for the
  // window's status bar; empty once done.
  virtual void ShowCopyStatus(const std::string& text) = 0;

 protected:
  ~ITextPaneView() = default;
};

// Where one paint draws, called in the order the layers are to stack: per
// line the marks, then the text, the page break rule, then the selection and
// the selected text over it.
class ITextCanvas {
 public:
  virtual void FillMark(const TPixelRect& rect, TRgb colour) = 0;
  // Every character takes one cell, whatever font the toolkit finds for it;
  // nothing is drawn outside clip.
  virtual void DrawText(int left, int top, std::u16string_view text, bool selected, const TPixelRect& clip) = 0;
  virtual void DrawPageBreak(int y, int left, int right) = 0;
  virtual void FillSelection(const TPixelRect& rect) = 0;
  // One letter of a control character's picture in kViewerForm.PictureFont,
  // its top left corner at left, top: fonts seldom hold those pictures, so
  // the pane draws them itself.
  virtual void DrawPictureLetter(int left, int top, char letter, bool selected, const TPixelRect& clip) = 0;

 protected:
  ~ITextCanvas() = default;
};

// The letters of a control character's picture ("NUL" for U+2400, "DEL"
// for U+2421); empty for any other character.
std::string_view ControlPictureName(char16_t symbol);

// Where a picture's letters go in its cell: down from its top left to its
// bottom right, as the pictures' glyphs stack them.
struct TLetterPlace {
  int Left;
  int Top;
};
TLetterPlace PictureLetterPlace(std::size_t letter, std::size_t letters, int cellWidth, int lineHeight);

// The keys the pane acts on; the toolkit tells which one was pressed and
// whether Ctrl was held.
enum class TPaneKey { Up, Down, PageUp, PageDown, Left, Right, Home, End, A, C, Insert, Escape };

enum class TScrollAction { LineBack, LineForward, PageBack, PageForward, ToStart, ToEnd, ToPosition };

// The colour under each kind of marked bytes.
TRgb MarkColour(TMarkKind kind);

class TTextViewport {
 public:
  static constexpr int kMargin = 2;
  // A wheel's notch, and the lines one notch scrolls.
  static constexpr int kWheelNotch = 120;
  static constexpr int kWheelLines = 3;
  // The longest text a copy hands to the clipboard, in UTF-16 units (600
  // MB): with what the viewer holds besides, the manager stays under 1 GiB.
  static constexpr std::size_t kLongestCopy = 300'000'000;
  // A selection of up to this many bytes and lines is copied at once; a
  // larger one on a worker, with its progress shown.
  static constexpr std::uint64_t kCopiedAtOnce = 1 << 20;
  static constexpr std::size_t kLinesCopiedAtOnce = 1000;

  // clipboardLineBreak joins the lines of copied text, as the system's
  // clipboard expects them.
  TTextViewport(ITextPaneView& view, std::shared_ptr<const TTextDocument> document,
                std::u16string clipboardLineBreak, std::size_t longestCopy = kLongestCopy);

  void SetDocument(std::shared_ptr<const TTextDocument> document);
  const TTextDocument& Document() const { return *document_; }

  // The size of one character cell, and of the pane's drawing area, in pixels.
  void SetCell(int charWidth, int lineHeight);
  void Resize(int width, int height);
  int CharWidth() const { return charWidth_; }
  int LineHeight() const { return lineHeight_; }

  // After the document's bytes were replaced: back to the top, nothing selected.
  void DocumentReplaced();
  // After lines were added or the way they show changed.
  void DocumentChanged();
  // Scrolls so that the column of the line is on screen, the line near the top.
  void ShowPosition(std::size_t line, std::size_t column);

  std::size_t TopLine() const { return top_; }
  // Whether the last line is on screen; scrolling there keeps the column.
  bool ShowsEnd() const { return top_ >= MaxTop(); }
  void ScrollToEnd() { ScrollTo(MaxTop(), left_); }
  std::size_t LeftColumn() const { return left_; }
  std::size_t VisibleLines() const;
  std::size_t VisibleColumns() const;
  // Clamped to the document and the widest line known.
  void ScrollTo(std::size_t top, std::size_t leftColumn);

  // Arrows, pages, Home and End scroll (with Ctrl: to the first or last
  // line); Ctrl+A selects all, Ctrl+C and Ctrl+Insert copy, Esc stops a
  // copy or else the measuring of a long line, which End takes up again.
  // False for a key the pane leaves to its window.
  bool Key(TPaneKey key, bool control);
  // Deltas in eighths of a degree as the toolkits report them, positive for
  // up or right; a touchpad's small deltas add up to whole lines.
  void Wheel(int up, int right);
  void VerticalScroll(TScrollAction action, int position = 0);
  void HorizontalScroll(TScrollAction action, int position = 0);

  // The place between two characters nearest to a point of the pane.
  TTextPosition PositionAt(int x, int y) const;
  // True when a selection began: the toolkit then follows the mouse.
  bool MouseDown(int x, int y);
  // Dragging past the top or bottom edge scrolls on.
  void MouseMove(int x, int y);
  void MouseUp() { selecting_ = false; }
  bool Selecting() const { return selecting_; }

  void Select(TTextPosition from, TTextPosition to);
  void SelectAll();
  const TTextSelection& Selection() const { return selection_; }
  std::u16string SelectedText() const { return selection_.Text(*document_, clipboardLineBreak_); }
  std::size_t SelectedTextLength() const { return selection_.TextLength(*document_, clipboardLineBreak_); }
  // Fills text, which has SelectedTextLength's size.
  void WriteSelectedText(std::span<char16_t> text) const {
    selection_.WriteText(*document_, clipboardLineBreak_, text);
  }
  // Hands the selection to the clipboard; nothing when nothing is selected.
  // A large one is counted and written on a worker and reaches the
  // clipboard when done; a second copy replaces a running one. One whose
  // text would pass kLongestCopy is refused as soon as the count passes it.
  void Copy();
  bool Copying() const { return copy_ != nullptr; }
  // Stops a copy that runs; false when none does.
  bool StopCopy();
  // Stops a copy, or else the measuring of a long line (Esc): the pane
  // shows what was measured, and the status says so. False when neither
  // ran.
  bool Escape();
  // Follows a copy, and the measuring of a long line, on its worker;
  // raises what made it fail.
  void Tick();

  void Paint(ITextCanvas& canvas);
  // The first line drawn by the last paint, and how many it drew.
  std::size_t PaintedTop() const { return paintedTop_; }
  std::size_t PaintedLines() const { return paintedLines_; }

 private:
  struct TShownPart;
  TShownPart VisiblePart(std::size_t line) const;
  std::size_t ShownWidthUpTo(std::size_t line, std::size_t column) const;
  bool PaintLine(ITextCanvas& canvas, std::size_t line, int top);
  // The text with each control character's picture drawn letter by letter.
  void DrawShownText(ITextCanvas& canvas, int left, int top, std::u16string_view text, bool selected,
                     const TPixelRect& clip) const;
  std::int64_t XOf(std::size_t column) const;
  int OnScreen(std::int64_t x) const;
  std::size_t MaxTop() const;
  std::size_t MaxLeft() const;
  std::size_t ContentColumns() const;
  void ScrollLines(std::int64_t lines);
  void ScrollColumns(std::int64_t columns);
  void Changed();
  void PublishScrollBars();
  void EndCopy(bool filled);
  void ShowCopyProgress();
  void UpdateTicking();
  void TickMeasure();
  void ShowMeasureProgress();
  void AwaitWidth(std::size_t line);
  void MeasureAgain();

  ITextPaneView& view_;
  std::shared_ptr<const TTextDocument> document_;
  const std::u16string clipboardLineBreak_;
  const std::size_t longestCopy_;
  int charWidth_ = 8;
  int lineHeight_ = 16;
  int width_ = 0;
  int height_ = 0;
  std::size_t top_ = 0;
  std::size_t left_ = 0;
  // The widest line known, in columns: tabs and tokens can make a line wider
  // than its bytes. Grows as lines are drawn.
  std::size_t widest_ = 0;
  // Wheel deltas short of a line or a column.
  int wheelUp_ = 0;
  int wheelRight_ = 0;
  TTextSelection selection_;
  bool selecting_ = false;
  std::unique_ptr<TSelectionCopy> copy_;
  // Whether the toolkit's buffer for the copy's text is made.
  bool clipboardTextMade_ = false;
  bool ticking_ = false;
  // Lines at the right end of the range whose widths a worker measures.
  std::vector<std::size_t> awaitedWidths_;
  // The measuring's progress as last shown.
  std::string shownMeasure_;
  std::size_t paintedTop_ = 0;
  std::size_t paintedLines_ = 0;
  TScrollBarState shownVertical_{-1, 0, 0};
  TScrollBarState shownHorizontal_{-1, 0, 0};
};

}  // namespace orvel
