#pragma once
// Everything the preview of a job as the printer would print it decides,
// without a GUI toolkit: which bytes are rendered (a job of a printout as it
// was sent, or the whole file when it has no job index), the page shown and
// the page count, the zoom, the emulation and paper (remembered for each
// file), the line naming the job, the page's notes, the page's drawing at
// the zoom, printing and saving as PDF. Pages are rendered by a worker as
// they are asked for; printing and saving render on a worker of their own
// while the window goes on. Used on the window's thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manager/JobIndex.h"
#include "manager/LogViewerLogic.h"
#include "manager/PageOutput.h"
#include "manager/PageDrawing.h"
#include "manager/PagePass.h"
#include "manager/PreviewPages.h"

namespace orvel {

// Which of the window's controls may be used.
struct TPreviewLook {
  bool Previous = false;  // also First
  bool Next = false;
  bool Last = false;      // the page count is known
  bool Output = false;    // Print and Save as PDF: the job has pages
  bool operator==(const TPreviewLook&) const = default;
};

// What the preview window shows on the logic's behalf; texts are UTF-8.
class IPrintPreviewView {
 public:
  virtual void ShowCaption(const std::string& caption) = 0;
  virtual void ShowJobLine(const std::string& text) = 0;
  virtual void ShowPageStatus(const std::string& text) = 0;
  virtual void ShowNotes(const std::string& text) = 0;
  virtual void ShowLook(const TPreviewLook& look) = 0;
  // The choices selected in the zoom, emulation and paper boxes.
  virtual void ShowChoices(int zoom, int emulation, int paper) = 0;
  // The drawing changed: the window asks for it again, and goes back to the
  // top of the page when toTop.
  virtual void PageChanged(bool toTop) = 0;
  // While on, the window calls TPrintPreviewLogic::Tick every 100 ms.
  virtual void SetTicking(bool on) = 0;
  // The PDF file to write, empty when cancelled.
  virtual std::string AskPdfFileName(const std::string& suggested) = 0;
  // Shows the system's print dialog and, unless cancelled, opens a print job
  // under the title on the printer chosen; gives the pages chosen.
  virtual std::optional<TPageRange> BeginPrint(const std::string& title) = 0;
  // Prints the job's next page.
  virtual void PrintPage(const render::Page& page) = 0;
  // Sends the print job when complete, else cancels it.
  virtual void EndPrint(bool complete) = 0;

 protected:
  ~IPrintPreviewView() = default;
};

// What the preview shows: one job of a printout, or the whole file.
struct TPreviewSubject {
  std::string Directory;  // ends with the path separator
  std::string Printout;   // the file's name, also its key in the settings
  std::optional<TJob> Job;
  int JobNumber = 0;      // from 1
};

// What the viewer's Preview shows: the selected job of the printout shown,
// or the whole printout when it has no job index (or none that can be
// used); none otherwise, also while a large index is being read.
std::optional<TPreviewSubject> PreviewSubjectOf(const TLogViewerLogic& viewer, const std::string& programDirectory);

class TPrintPreviewLogic {
 public:
  // settingsFile keeps each file's emulation and paper, and holds the
  // viewer's code page of each, which is the table of a job that sets none.
  TPrintPreviewLogic(IPrintPreviewView& view, TPreviewSubject subject, std::string settingsFile = {});
  // Stops printing or saving without a word to the view: the window stops
  // them itself first (StopOutput).
  ~TPrintPreviewLogic();

  // Shows the first page as soon as it is rendered.
  void Open();
  void FirstClick();
  void PreviousClick();
  void NextClick();
  void LastClick();
  void ZoomInClick();
  void ZoomOutClick();
  // Prints the pages the operator chooses, a few at each tick.
  void PrintClick();
  // Writes every page to a PDF file the operator chooses, on a worker: the
  // file gets its name once it is complete.
  void SavePdfClick();
  // Stops printing or saving (Esc, closing the window); false when neither runs.
  bool StopOutput();
  bool Outputting() const { return output_ != nullptr; }
  void SetZoom(int choice);
  void SetEmulation(int choice);
  void SetPaper(int choice);
  // Takes what the workers rendered, prints the pages waiting; false once
  // nothing more will come. A failure of printing or saving is thrown here.
  bool Tick();

  static const std::vector<std::string>& ZoomChoices();
  static const std::vector<std::string>& EmulationChoices();
  static const std::vector<std::string>& PaperChoices();

  // The page shown (from 0), for a page area areaWidth pixels wide: the
  // sheet at the zoom, with the form's margin around it; no sheet while the
  // page is not rendered yet.
  TPageDrawing Drawing(int areaWidth) const;
  // The drawing's size with its margins, for the area's scroll ranges.
  TDeviceBox DrawingExtent(int areaWidth) const;
  int PageNumber() const { return page_; }
  TPreviewProgress Progress() const { return pages_->Progress(); }
  // The pages as the printer gets them: the same options, a pass of its own.
  render::RenderOptions Options() const;

 private:
  TBytePipe::TWriter Writer() const;
  std::string Name() const;
  void Render();
  void Show(int page);
  void ShowState();
  double DotsPerInch(int areaWidth, const render::Page& page) const;
  std::string JobLine(const TPreviewProgress& progress, const render::Page* page) const;
  std::string Notes(const TPreviewProgress& progress, const render::Page* page) const;
  void Remember(const char* section, const std::string& value) const;
  void StepOutput();
  void PrintWaitingPages();
  void EndOutput(bool complete);
  std::string OutputStatus() const;

  IPrintPreviewView& view_;
  const TPreviewSubject subject_;
  const std::string settingsFile_;
  // How the bytes are taken when not as sent, said in the notes.
  std::string bytesNote_;
  std::unique_ptr<TPreviewPages> pages_;
  int page_ = 0;
  bool pageShown_ = false;
  int zoom_ = 0;
  int emulation_ = 0;
  int paper_ = 0;
  std::string message_;
  bool ticking_ = false;
  enum class TOutputKind { Print, Pdf };
  TOutputKind outputKind_ = TOutputKind::Print;
  TPageRange outputRange_;
  // Where the PDF goes, and the file it is written to until complete.
  std::string pdfTarget_;
  std::string pdfPart_;
  int printed_ = 0;
  std::unique_ptr<TPageOutput> output_;
};

}  // namespace orvel
