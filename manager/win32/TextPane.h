#pragma once
// The viewer's text pane as a Win32 child window: draws what its
// TTextViewport lays out and hands it the operator's keys, mouse, wheel and
// scroll bars, so a printout of a hundred megabytes shows at once (an EDIT
// control would have to hold all of it). Text is selected with the mouse
// (Ctrl+A: all) and copied with Ctrl+C or WM_COPY as CF_UNICODETEXT; it
// cannot be edited. Every message runs inside the error box's guard. The
// window owns this object, which goes away with it. Used on the GUI thread
// only.

#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "manager/TextDocument.h"
#include "manager/TextViewport.h"

namespace orvel {

class TTextPane final : private ITextPaneView {
 public:
  // Creates the pane as a child of parent, showing document.
  static TTextPane& Create(HWND parent, int id, std::shared_ptr<const TTextDocument> document);
  // The pane behind a window made by Create; nullptr for any other window.
  static TTextPane* FromHandle(HWND window);

  HWND Handle() const { return window_; }
  TTextViewport& Viewport() { return viewport_; }

  // After the document's bytes were replaced: back to the top, nothing selected.
  void DocumentReplaced() { viewport_.DocumentReplaced(); }
  // After lines were added or the way they show changed.
  void DocumentChanged() { viewport_.DocumentChanged(); }
  void ShowPosition(std::size_t line, std::size_t column) { viewport_.ShowPosition(line, column); }

  std::size_t LineCount() const { return viewport_.Document().Lines().LineCount(); }
  // The line as it is shown.
  std::u16string LineText(std::size_t index) const { return viewport_.Document().DisplayLine(index).Text; }
  std::size_t TopLine() const { return viewport_.TopLine(); }
  std::size_t VisibleLines() const { return viewport_.VisibleLines(); }
  std::size_t PaintedTop() const { return viewport_.PaintedTop(); }
  std::size_t PaintedLines() const { return viewport_.PaintedLines(); }

  // The size of one character cell, in pixels; the first line starts
  // kMargin pixels from the top left corner.
  int LineHeight() const { return viewport_.LineHeight(); }
  int CharWidth() const { return viewport_.CharWidth(); }
  static constexpr int kMargin = TTextViewport::kMargin;

  void Select(TTextPosition from, TTextPosition to) { viewport_.Select(from, to); }
  void SelectAll() { viewport_.SelectAll(); }
  // The selected characters as shown, lines joined by CR LF.
  std::u16string SelectedText() const { return viewport_.SelectedText(); }
  // Hears how far a copy on its worker has come (UTF-8; empty once done).
  void OnCopyStatus(std::function<void(const std::string&)> show) { copyStatus_ = std::move(show); }

 private:
  explicit TTextPane(std::shared_ptr<const TTextDocument> document);
  ~TTextPane();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();
  bool KeyDown(WPARAM key);

  void Repaint() override;
  void ShowScrollBars(const TScrollBarState& vertical, const TScrollBarState& horizontal) override;
  std::span<char16_t> NewClipboardText(std::size_t length) override;
  void EndClipboardText(bool filled) override;
  void SetTicking(bool on) override;
  void ShowCopyStatus(const std::string& text) override;

  static constexpr UINT_PTR kCopyTimer = 1;
  HWND window_ = nullptr;
  HGLOBAL clipboardText_ = nullptr;
  std::function<void(const std::string&)> copyStatus_;
  HFONT font_ = nullptr;
  HFONT pictureFont_ = nullptr;
  TTextViewport viewport_;
};

}  // namespace orvel
