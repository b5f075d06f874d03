#pragma once
// The preview of a job as the printer would print it, as a Win32 window:
// the page at a zoom in a scrolled area, paging, the emulation and paper,
// printing through the common print dialog and saving as PDF. What it shows
// is decided by TPrintPreviewLogic; the window builds itself from
// kPreviewForm. Runs modally on the GUI thread.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manager/PrintPreviewLogic.h"
#include "manager/win32/PagePainter.h"

namespace orvel {

class TPrintPreviewWindow : private IPrintPreviewView {
 public:
  // The controls' identifiers follow in the description's order.
  enum : int { kFirstControlId = 201, kJobLineId = 301, kPageAreaId, kNotesId };

  TPrintPreviewWindow(HWND owner, const TPreviewSubject& subject, const std::string& settingsFile);
  virtual ~TPrintPreviewWindow();
  TPrintPreviewWindow(const TPrintPreviewWindow&) = delete;
  TPrintPreviewWindow& operator=(const TPrintPreviewWindow&) = delete;

  HWND Handle() const { return window_; }
  TPrintPreviewLogic& Logic() { return logic_; }
  // The controls by their described names; null for none.
  HWND Control(const char* name) const;
  HWND PageArea() const { return area_; }
  HWND JobLine() const { return jobLine_; }
  HWND Notes() const { return notes_; }
  const TPageDrawing& Drawing() const { return drawing_; }
  bool IsOpen() const { return window_ != nullptr; }

  void Show();
  // Shows the window with its owner disabled and returns once it is closed.
  void ShowModal();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK AreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleArea(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateChildren();
  void Layout();
  void Command(int id, int notification);
  bool ShortcutKey(const MSG& message);
  void Refresh(bool toTop);
  void Scroll(int bar, int request, int amount);
  void PaintArea();
  void Close();

  void ShowCaption(const std::string& caption) override;
  void ShowJobLine(const std::string& text) override;
  void ShowPageStatus(const std::string& text) override;
  void ShowNotes(const std::string& text) override;
  void ShowLook(const TPreviewLook& look) override;
  void ShowChoices(int zoom, int emulation, int paper) override;
  void PageChanged(bool toTop) override;
  void SetTicking(bool on) override;
  std::string AskPdfFileName(const std::string& suggested) override;
  std::optional<TPageRange> BeginPrint(const std::string& title) override;
  void PrintPage(const render::Page& page) override;
  void EndPrint(bool complete) override;

  static constexpr UINT_PTR kTickTimer = 1;
  HWND owner_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::vector<HWND> controls_;
  HWND jobLine_ = nullptr;
  HWND area_ = nullptr;
  HWND notes_ = nullptr;
  TPageDrawing drawing_;
  TDeviceBox extent_;
  int areaWidth_ = 0;
  int scrollX_ = 0;
  int scrollY_ = 0;
  // The printer chosen and its job while printing.
  HDC printer_ = nullptr;
  std::unique_ptr<TPrintJob> printJob_;
  TPrintPreviewLogic logic_;
};

// Opens the preview modal over owner and returns when it is closed.
void ShowPrintPreview(HWND owner, const TPreviewSubject& subject, const std::string& settingsFile);

}  // namespace orvel
