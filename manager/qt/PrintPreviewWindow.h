#pragma once
// The preview of a job as the printer would print it: the page at a zoom,
// paging, the emulation and paper, printing through the system's dialog and
// saving as PDF. What it shows is decided by TPrintPreviewLogic; the window
// builds itself from kPreviewForm and draws the page's drawing.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPrinter>
#include <QScrollArea>

#include "manager/PrintPreviewLogic.h"
#include "manager/qt/PagePainter.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace orvel {

// The page's area: draws the page shown, as wide as the area allows at fit width.
class TPreviewPageArea final : public QScrollArea {
  Q_OBJECT

 public:
  explicit TPreviewPageArea(const TPrintPreviewLogic& logic, QWidget* parent = nullptr);
  // Takes the logic's drawing anew; toTop scrolls back to the page's top.
  void Refresh(bool toTop);
  const TPageDrawing& Drawing() const { return drawing_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TSheet;
  const TPrintPreviewLogic& logic_;
  TSheet* sheet_;
  TPageDrawing drawing_;
  // The bitmaps at their size on the screen, made once per drawing.
  std::map<const render::Bitmap*, QImage> images_;
  int areaWidth_ = 0;
};

class TPrintPreviewWindow final : public QDialog, private IPrintPreviewView {
  Q_OBJECT

 public:
  TPrintPreviewWindow(const TPreviewSubject& subject, const std::string& settingsFile, QWidget* parent = nullptr);
  ~TPrintPreviewWindow() override;

  TPrintPreviewLogic& Logic() { return logic_; }
  // The controls by their described names.
  QWidget* Control(const char* name) const;
  TPreviewPageArea* PageArea() const { return area_; }
  QLabel* JobLine() const { return jobLine_; }
  QLabel* Notes() const { return notes_; }

 private:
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

  // Esc stops printing or saving before it closes the window.
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;
  void BuildTools(QWidget* tools);

  std::vector<QWidget*> controls_;
  QLabel* pageStatus_ = nullptr;
  QComboBox* zoom_ = nullptr;
  QComboBox* emulation_ = nullptr;
  QComboBox* paper_ = nullptr;
  QLabel* jobLine_;
  TPreviewPageArea* area_;
  QLabel* notes_;
  QTimer* tick_;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<TPrintJob> printJob_;
  TPrintPreviewLogic logic_;
};

// Opens the preview and returns when the operator has closed it.
void ShowPrintPreview(const TPreviewSubject& subject, const std::string& settingsFile, QWidget* parent);

}  // namespace orvel
