/*
 * Drives a print preview through a view interface: clicks, setting changes and timer ticks come
 * in, and texts, button states and redraw requests go out. A choice of emulation or paper replaces
 * the page worker with a new one, and a timer then polls that worker until it is idle. Printing
 * and PDF saving run a second worker over the same bytes with the same options, one such output at
 * a time; its result is collected in the tick. The page worker exists from the opening call on, so
 * that call has to come before clicks, ticks or drawing.
 */
#include "manager/PrintPreviewLogic.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "common/OrvelJobBytes.h"
#include "common/OrvelNames.h"
#include "manager/FormPlacement.h"
#include "manager/PreviewFormDescription.h"
#include "platform/CodePage.h"
#include "platform/FilePath.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/SharedReadFile.h"
#include "render/PdfWriter.h"

namespace orvel {
namespace {

// Both sections map a printout's file name to the Key of a choice. Storing the key and not its
// position lets the tables below be reordered without changing what was remembered.
constexpr const char* kEmulationSection = "PreviewEmulation";
constexpr const char* kPaperSection = "PreviewPaper";
// The viewer's code page of each file, as the viewer keeps it.
constexpr const char* kCodePageSection = "CodePages";

// Percent of the screen's size; 0 fits the page's width to the window.
constexpr int kZoomPercents[] = {0, 50, 75, 100, 150, 200, 300, 400};

// Key goes into the settings file, Name into the selection box. An empty Language passes no fixed
// language to the renderer.
struct TEmulationChoice {
  const char* Key;
  const char* Name;
  std::optional<render::Language> Language;
};
// emulation_ is an index into this table. Entry 0 has to stay the automatic one: unknown keys fall
// back to it, and the job line marks any other index as "(chosen)".
constexpr TEmulationChoice kEmulations[] = {
    {"auto", "Automatic", std::nullopt},
    {"text", "Plain text", render::Language::Text},
    {"pcl", "PCL 5", render::Language::Pcl},
    {"escp", "ESC/P", render::Language::Escp},
};

// Paper is a function, called when the options are put together, so the table itself can stay
// constexpr.
struct TPaperChoice {
  const char* Key;
  const char* Name;
  render::Paper (*Paper)();
};
// Automatic is A4 where the job sets no size of its own.
constexpr TPaperChoice kPapers[] = {
    {"auto", "Automatic", render::PaperA4},
    {"a4", "A4", render::PaperA4},
    {"letter", "Letter", render::PaperLetter},
};

// Finds a stored key's position by exact, case-sensitive comparison. A key that is not in the
// table, such as one edited by hand, gives 0, the automatic choice.
template <typename TChoice, std::size_t N>
int ChoiceOf(const TChoice (&choices)[N], const std::string& key) {
  for (std::size_t i = 0; i < N; ++i)
    if (key == choices[i].Key) return static_cast<int>(i);
  return 0;
}

// Maps the viewer's code page number to a printer character table. A number without a case of its
// own is taken as 437.
render::CharacterTable TableOfCodePage(int codePage) {
  switch (codePage) {
    case 852: return render::CharacterTable::Pc852;
    case 437: return render::CharacterTable::Pc437;
    case 28592: return render::CharacterTable::Iso8859_2;
    case platform::kDefaultCodePage: return render::CharacterTable::Windows1250;
    default: return render::CharacterTable::Pc437;
  }
}

// The port a printout's name gives ("06000.mon"), or none.
std::optional<int> PortOf(const std::string& printout) {
  // Without a dot, find gives npos and substr takes the whole name.
  const std::string stem = printout.substr(0, printout.find('.'));
  // At most five digits keeps the value at 99999 or less, so stoi below cannot overflow. Leading
  // zeros are dropped: "06000" gives 6000.
  if (stem.empty() || stem.size() > 5 ||
      !std::all_of(stem.begin(), stem.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return std::stoi(stem);
}

// Names the sheet if both sides are within 100 units of a known paper, which absorbs rounding in
// the job's own sizes. Otherwise the sides are given in whole millimetres: a side of two inches is
// 50.8 and shows as 51.
std::string PaperText(const render::Page& page) {
  for (const auto& paper : {render::PaperA4(), render::PaperLetter()})
    if (std::abs(paper.width - page.width) < 100 && std::abs(paper.height - page.height) < 100) return paper.name;
  const auto millimetres = [](int32_t units) { return std::to_string(std::lround(units * 25.4 / render::kUnitsPerInch)); };
  return millimetres(page.width) + " x " + millimetres(page.height) + " mm";
}

// Skips empty parts, so callers may add a note without testing it first: "", "a", "b" gives "a;
// b".
std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += "; ";
    text += part;
  }
  return text;
}

// A PDF being written: its pages as the worker renders them, into a file
// of its own until it is complete.
class TPdfSink final : public IPageSink {
 public:
  // writer_ holds on to out_, so out_ has to be declared before it: members are built in order of
  // declaration and destroyed in reverse. Errors name the target, the file the operator chose, and
  // not the temporary one.
  TPdfSink(const std::string& part, std::string target)
      : target_(std::move(target)), out_(platform::PathOf(part), std::ios::binary | std::ios::trunc), writer_(out_) {
    if (!out_) throw std::runtime_error("Cannot create file \"" + target_ + "\"");
  }
  void Add(const render::Page& page) override {
    // A stream keeps its error state, so testing it after the page also catches a write that
    // failed anywhere within the page.
    writer_.AddPage(page);
    if (!out_) throw std::runtime_error("Cannot write file \"" + target_ + "\"");
  }
  void Finish() override {
    writer_.Finish();
    // Closing flushes what is still buffered, and that can fail on a full disk. The test therefore
    // comes after the close.
    out_.close();
    if (!out_) throw std::runtime_error("Cannot write file \"" + target_ + "\"");
  }

 private:
  const std::string target_;
  std::ofstream out_;
  render::PdfWriter writer_;
};

// The file a PDF is written to before it takes its name: beside it, and
// none that exists already.
std::string PartFileOf(const std::string& target) {
  // Tries "a.pdf.part", then "a.pdf.2.part", "a.pdf.3.part" and so on until a name is free.
  std::string part = target + ".part";
  for (int number = 2; std::filesystem::exists(platform::PathOf(part)); ++number)
    part = target + "." + std::to_string(number) + ".part";
  return part;
}

// False when the file is still there.
bool RemovePart(const std::string& part) {
  // The error_code overload does not throw for a file system error, which matters in the
  // destructor and in catch blocks. A file that was already gone sets no error and so counts as
  // removed.
  std::error_code error;
  std::filesystem::remove(platform::PathOf(part), error);
  return !error;
}

}  // namespace

std::optional<TPreviewSubject> PreviewSubjectOf(const TLogViewerLogic& viewer, const std::string& programDirectory) {
  const std::string& name = viewer.ShownName();
  const std::string& extension = viewer.Extension();
  // The extension is compared without regard to case. The casts to unsigned char are needed
  // because tolower is undefined for negative values.
  const bool printouts = std::equal(extension.begin(), extension.end(), kPrintoutExtension.begin(),
                                    kPrintoutExtension.end(), [](char a, char b) {
                                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                                    });
  if (!printouts || name.empty()) return std::nullopt;
  const int job = viewer.SelectedJob();
  // The sign is tested before the cast, as -1 would become a huge index. The list counts from 0,
  // the job number shown from 1: index 2 is job 3.
  if (job >= 0 && static_cast<std::size_t>(job) < viewer.Jobs().Count())
    return TPreviewSubject{programDirectory, name, viewer.Jobs().Job(static_cast<std::size_t>(job)), job + 1};
  // A printout that has jobs but no valid selection falls through to none, so the whole file is
  // never shown in place of a job.
  if (viewer.Jobs().Count() == 0 && !viewer.ReadingJobs()) return TPreviewSubject{programDirectory, name, std::nullopt, 0};
  return std::nullopt;
}

TPrintPreviewLogic::TPrintPreviewLogic(IPrintPreviewView& view, TPreviewSubject subject, std::string settingsFile)
    : view_(view), subject_(std::move(subject)), settingsFile_(std::move(settingsFile)) {
  // Without a settings file both choices stay at 0. No worker is started here; that waits for
  // Open.
  if (!settingsFile_.empty()) {
    const TIniFile settings(settingsFile_);
    emulation_ = ChoiceOf(kEmulations, settings.ReadString(kEmulationSection, subject_.Printout, "auto"));
    paper_ = ChoiceOf(kPapers, settings.ReadString(kPaperSection, subject_.Printout, "auto"));
  }
  // The note stays empty for a job whose line ends were recorded. Departures from the sent form
  // are then found while the bytes are read, and reported by the writer's return value.
  if (!subject_.Job)
    bytesNote_ = "the whole file, with every CR LF taken as an LF";
  else if (!subject_.Job->KeepsLineEnds)
    bytesNote_ = "shown with every CR LF taken as an LF: the job index keeps no record of its added line ends";
}

TPrintPreviewLogic::~TPrintPreviewLogic() {
  // The output goes first, so that its worker has ended and the PDF stream is closed before the
  // file is removed; Windows refuses to delete a file that is open without delete sharing.
  output_.reset();
  // Nobody is left to tell when it stays.
  if (!pdfPart_.empty()) RemovePart(pdfPart_);
}

const std::vector<std::string>& TPrintPreviewLogic::ZoomChoices() {
  // Built on the first call and kept for the program's life. The order is that of the table, so a
  // position in the list is the value SetZoom takes.
  static const std::vector<std::string> choices = [] {
    std::vector<std::string> names;
    for (const int percent : kZoomPercents) names.push_back(percent == 0 ? "Fit width" : std::to_string(percent) + " %");
    return names;
  }();
  return choices;
}

const std::vector<std::string>& TPrintPreviewLogic::EmulationChoices() {
  static const std::vector<std::string> choices = [] {
    std::vector<std::string> names;
    for (const auto& choice : kEmulations) names.push_back(choice.Name);
    return names;
  }();
  return choices;
}

const std::vector<std::string>& TPrintPreviewLogic::PaperChoices() {
  static const std::vector<std::string> choices = [] {
    std::vector<std::string> names;
    for (const auto& choice : kPapers) names.push_back(choice.Name);
    return names;
  }();
  return choices;
}

std::string TPrintPreviewLogic::Name() const {
  return subject_.Job ? subject_.Printout + " job " + std::to_string(subject_.JobNumber) : subject_.Printout;
}

// Gives a function that sends the subject's bytes to a sink and returns a note, or nothing. The
// lambdas run on worker threads, so they capture copies of local values and never this object.
TBytePipe::TWriter TPrintPreviewLogic::Writer() const {
  const std::string printout = subject_.Directory + subject_.Printout;
  if (!subject_.Job) {
    return [printout](const TByteSink& sink) -> std::optional<std::string> {
      // The size is taken at each call, so a later pass over a growing file covers what was added.
      const auto size = platform::SharedReadFile::Open(printout).Size();
      WriteJob(printout, {}, TIndexedJob{{0, size, size, {}, {}, {}, {}, {}, {}}, 0}, TJobForm::EveryCrLf, sink);
      return std::nullopt;
    };
  }
  const TJob& job = *subject_.Job;
  const std::string index = subject_.Directory + JobIndexFileName(subject_.Printout);
  const TIndexedJob indexed{{job.Start, job.End, job.Received, {}, {}, {}, {}, {}, {}}, job.LineAt};
  if (!job.KeepsLineEnds)
    return [=](const TByteSink& sink) { return WriteJob(printout, index, indexed, TJobForm::EveryCrLf, sink); };
  return [=](const TByteSink& sink) -> std::optional<std::string> {
    // The index line is read again for each pass, as the index may have changed since the job was
    // selected. Only if its start and end still match is its line end record used; otherwise the
    // remembered range is sent in the simpler form and the note says so.
    const auto line = ReadIndexedJob(index, indexed.LineAt);
    if (!line || line->Line.Start != indexed.Line.Start || line->Line.End != indexed.Line.End) {
      WriteJob(printout, index, indexed, TJobForm::EveryCrLf, sink);
      return "its line is no longer where it was in the job index: shown with every CR LF taken as an LF";
    }
    auto problem = WriteJob(printout, index, *line, TJobForm::AsSent, sink);
    if (problem) return "not shown as sent: " + *problem;
    return std::nullopt;
  };
}

// Preview, printing and saving all call this, so they render alike. The code page is read from the
// settings each time, so a change made in the viewer takes effect at the next rendering.
render::RenderOptions TPrintPreviewLogic::Options() const {
  render::RenderOptions options;
  options.language = kEmulations[emulation_].Language;
  options.emulation.paper = kPapers[paper_].Paper();
  const int codePage = settingsFile_.empty() ? platform::kDefaultCodePage
                                             : TIniFile(settingsFile_).ReadInteger(kCodePageSection, subject_.Printout,
                                                                                    platform::kDefaultCodePage);
  options.emulation.table = TableOfCodePage(codePage);
  return options;
}

void TPrintPreviewLogic::Open() {
  view_.ShowCaption("Preview of " + Name());
  view_.ShowChoices(zoom_, emulation_, paper_);
  Render();
}

void TPrintPreviewLogic::Render() {
  // Destroying the old pages joins their worker, so two preview workers never read the job side by
  // side. The page number is kept across the change; ShowState lowers it if the new rendering
  // turns out shorter.
  pages_.reset();
  pages_ = std::make_unique<TPreviewPages>(Writer(), Options());
  pageShown_ = false;
  Show(page_);
}

// Limits the page before asking for it. With 5 pages in a complete job, 9 becomes 4; with none it
// becomes 0. Until the count is complete there is no upper limit, as the page may still be found.
void TPrintPreviewLogic::Show(int page) {
  const TPreviewProgress progress = pages_->Progress();
  if (progress.Complete) page = std::min(page, std::max(progress.Found - 1, 0));
  page = std::max(page, 0);
  if (page != page_) pageShown_ = false;
  page_ = page;
  message_.clear();
  // Want comes before ShowState because it updates the worker's idle flag, from which ShowState
  // decides whether ticks are needed.
  pages_->Want(page_);
  ShowState();
}

void TPrintPreviewLogic::FirstClick() { Show(0); }
void TPrintPreviewLogic::PreviousClick() { Show(page_ - 1); }
void TPrintPreviewLogic::NextClick() {
  const TPreviewProgress progress = pages_->Progress();
  // While pages are still being counted, Next may go beyond those found so far; the page then
  // appears once rendered.
  if (!progress.Complete || page_ + 1 < progress.Found) Show(page_ + 1);
}
void TPrintPreviewLogic::LastClick() {
  const TPreviewProgress progress = pages_->Progress();
  if (progress.Complete) Show(progress.Found - 1);
}

// Zoom affects the drawing alone, so the rendered pages are kept and the view is told to redraw
// without scrolling to the top.
void TPrintPreviewLogic::SetZoom(int choice) {
  zoom_ = std::clamp(choice, 0, static_cast<int>(std::size(kZoomPercents)) - 1);
  view_.ShowChoices(zoom_, emulation_, paper_);
  view_.PageChanged(false);
}

// From fit width, the zoom steps from the size nearest it; here from 100 %.
void TPrintPreviewLogic::ZoomInClick() { SetZoom(zoom_ == 0 ? 4 : zoom_ + 1); }
// Stops at index 1, 50 %, so zooming out never lands on fit width, which is index 0. From fit
// width it goes to index 2, 75 %.
void TPrintPreviewLogic::ZoomOutClick() { SetZoom(zoom_ == 0 ? 2 : std::max(zoom_ - 1, 1)); }

void TPrintPreviewLogic::Remember(const char* section, const std::string& value) const {
  if (!settingsFile_.empty()) WriteIniValue(settingsFile_, section, subject_.Printout, value);
}

// Choosing the current entry again returns early and spares a full rendering. The member is set
// before Render, which reads it through Options.
void TPrintPreviewLogic::SetEmulation(int choice) {
  choice = std::clamp(choice, 0, static_cast<int>(std::size(kEmulations)) - 1);
  if (choice == emulation_) return;
  emulation_ = choice;
  view_.ShowChoices(zoom_, emulation_, paper_);
  Remember(kEmulationSection, kEmulations[emulation_].Key);
  Render();
}

void TPrintPreviewLogic::SetPaper(int choice) {
  choice = std::clamp(choice, 0, static_cast<int>(std::size(kPapers)) - 1);
  if (choice == paper_) return;
  paper_ = choice;
  view_.ShowChoices(zoom_, emulation_, paper_);
  Remember(kPaperSection, kPapers[paper_].Key);
  Render();
}

bool TPrintPreviewLogic::Tick() {
  // Output is advanced before the state is shown, so its message, the buttons and the ticking flag
  // reflect this tick. On failure the state is shown too before the exception goes on, since the
  // output has usually ended by then.
  if (output_) {
    try {
      StepOutput();
    } catch (...) {
      ShowState();
      throw;
    }
  }
  ShowState();
  return ticking_;
}

void TPrintPreviewLogic::ShowState() {
  const TPreviewProgress progress = pages_->Progress();
  const auto page = pages_->Page(page_);
  // The page asked for turned out to lie past the end. Show moves to the last page and calls back
  // here, so the rest of this call would show outdated values.
  if (progress.Complete && progress.Found > 0 && page_ >= progress.Found) {
    Show(progress.Found - 1);
    return;
  }
  // pageShown_ makes this happen once per page shown; otherwise each tick would scroll the
  // operator back to the top.
  if (page && !pageShown_) {
    pageShown_ = true;
    view_.PageChanged(true);
  }
  std::string status;
  if (progress.Complete && progress.Found == 0)
    status = "No pages";
  else
    status = "Page " + std::to_string(page_ + 1) + " of " + std::to_string(std::max(progress.Found, page_ + 1)) +
             (progress.Complete ? "" : " so far");
  view_.ShowPageStatus(status);
  // Next stays enabled until the count is complete, Last waits for it. Output needs at least one
  // page found and no output already running.
  view_.ShowLook({page_ > 0, !progress.Complete || page_ + 1 < progress.Found, progress.Complete && progress.Found > 0,
                  progress.Found > 0 && !output_});
  view_.ShowJobLine(JobLine(progress, page.get()));
  view_.ShowNotes(message_.empty() ? Notes(progress, page.get()) : message_);
  // Once idle, the page wanted is rendered (and shown above) or past the job's end.
  const bool ticking = !progress.Idle || output_;
  // The view hears of ticking only when it changes. A running output keeps the ticks going even
  // when the preview worker is idle.
  if (ticking != ticking_) view_.SetTicking(ticking_ = ticking);
}

std::string TPrintPreviewLogic::JobLine(const TPreviewProgress& progress, const render::Page* page) const {
  std::string line = subject_.Job ? "Job " + std::to_string(subject_.JobNumber) + " of " + subject_.Printout
                                  : subject_.Printout + ", the whole file";
  std::vector<std::string> parts;
  if (const auto port = PortOf(subject_.Printout)) parts.push_back("port " + std::to_string(*port));
  if (subject_.Job) {
    const TJobRow row = JobRowOf(*subject_.Job);
    parts.push_back(row.Time);
    parts.push_back("from " + row.Peer);
  }
  std::string emulation = progress.Language ? render::LanguageName(*progress.Language) : "...";
  if (emulation_ != 0) emulation += " (chosen)";
  parts.push_back(emulation);
  // Until the page is rendered its real size is unknown, so the chosen paper's name stands in.
  parts.push_back(page ? PaperText(*page) : kPapers[paper_].Name);
  for (const auto& part : parts) line += ", " + part;
  return line;
}

std::string TPrintPreviewLogic::Notes(const TPreviewProgress& progress, const render::Page* page) const {
  std::vector<std::string> notes;
  if (page) notes = page->notes;
  notes.push_back(bytesNote_);
  notes.insert(notes.end(), progress.Notes.begin(), progress.Notes.end());
  if (!progress.Failure.empty()) notes.push_back("rendering stopped: " + progress.Failure);
  return Joined(notes);
}

// At a fixed zoom the result is a share of the screen's resolution. For fit width, the room
// between the margins is divided by the page's width: 850 pixels for 8.5 inches gives 100 dots per
// inch.
double TPrintPreviewLogic::DotsPerInch(int areaWidth, const render::Page& page) const {
  const int percent = kZoomPercents[zoom_];
  if (percent != 0) return kPreviewForm.ScreenDotsPerInch * percent / 100.0;
  const double inches = static_cast<double>(page.width) / render::kUnitsPerInch;
  const int room = areaWidth - 2 * kPreviewForm.SheetMargin;
  // Never smaller than the smallest zoom.
  return std::max(static_cast<double>(room) / inches, kPreviewForm.ScreenDotsPerInch * kZoomPercents[1] / 100.0);
}

TPageDrawing TPrintPreviewLogic::Drawing(int areaWidth) const {
  auto page = pages_->Page(page_);
  if (!page) return {};
  // Worked out before the page is moved into the drawing. The shared pointer keeps the page alive
  // even if the worker lets go of it meanwhile.
  const double dpi = DotsPerInch(areaWidth, *page);
  return DrawPage(std::move(page), dpi, dpi, kPreviewForm.SheetMargin, kPreviewForm.SheetMargin);
}

// Uses the same resolution and margins as Drawing, so the scroll ranges match the sheet. An empty
// box means that the page is not available.
TDeviceBox TPrintPreviewLogic::DrawingExtent(int areaWidth) const {
  const auto page = pages_->Page(page_);
  if (!page) return {};
  const double dpi = DotsPerInch(areaWidth, *page);
  const auto pixels = [dpi](int32_t units) { return static_cast<int>(std::lround(units * dpi / render::kUnitsPerInch)); };
  return {0, 0, pixels(page->width) + 2 * kPreviewForm.SheetMargin, pixels(page->height) + 2 * kPreviewForm.SheetMargin};
}

void TPrintPreviewLogic::PrintClick() {
  if (output_) return;
  const std::optional<TPageRange> range = view_.BeginPrint(Name());
  if (!range) return;
  outputKind_ = TOutputKind::Print;
  outputRange_ = *range;
  printed_ = 0;
  // The print job is already open here, so a failure to start the worker has to cancel it.
  try {
    output_ = std::make_unique<TPageOutput>(Writer(), Options(), *range);
  } catch (...) {
    view_.EndPrint(false);
    throw;
  }
  message_ = OutputStatus();
  ShowState();
}

void TPrintPreviewLogic::SavePdfClick() {
  if (output_) return;
  const std::string target = view_.AskPdfFileName(Name() + ".pdf");
  if (target.empty()) return;
  const std::string part = PartFileOf(target);
  // The sink is made before any member changes, so if the file cannot be created no output state
  // is left behind.
  auto sink = std::make_unique<TPdfSink>(part, target);
  outputKind_ = TOutputKind::Pdf;
  outputRange_ = {};
  pdfTarget_ = target;
  pdfPart_ = part;
  try {
    output_ = std::make_unique<TPageOutput>(Writer(), Options(), outputRange_, std::move(sink));
  } catch (...) {
    RemovePart(part);
    throw;
  }
  message_ = OutputStatus();
  ShowState();
}

bool TPrintPreviewLogic::StopOutput() {
  if (!output_) return false;
  const bool printing = outputKind_ == TOutputKind::Print;
  // Copied because EndOutput empties pdfPart_. It does not report a failed removal either, so the
  // message depends on whether the file still exists.
  const std::string part = pdfPart_;
  EndOutput(false);
  if (printing)
    message_ = "Printing stopped: the print job was cancelled";
  else if (std::filesystem::exists(platform::PathOf(part)))
    message_ = "Saving stopped: the unfinished file " + part + " could not be removed";
  else
    message_ = "Saving stopped: no file was written";
  ShowState();
  return true;
}

void TPrintPreviewLogic::StepOutput() {
  if (outputKind_ == TOutputKind::Print) PrintWaitingPages();
  const TOutputProgress progress = output_->Progress();
  // A finished worker may leave rendered pages waiting to be printed, so the output ends only when
  // none wait. A rendering failure is likewise raised only after the pages before it were taken.
  if (!progress.Finished || progress.Waiting > 0) {
    message_ = OutputStatus();
    return;
  }
  if (!progress.Failure.empty()) {
    EndOutput(false);
    message_.clear();
    throw std::runtime_error(progress.Failure);
  }
  // The count and the target are read before EndOutput, which destroys the output and clears the
  // target.
  const int pages = outputKind_ == TOutputKind::Print ? printed_ : progress.Rendered;
  const std::string counted = std::to_string(pages) + (pages == 1 ? " page" : " pages");
  const std::string target = pdfTarget_;
  EndOutput(true);
  message_ = outputKind_ == TOutputKind::Print ? "Printed " + counted : "Saved " + counted + " to " + target;
}

// Paints the pages rendered for a while, so that the window goes on
// answering between the ticks. A failure cancels the print job.
void TPrintPreviewLogic::PrintWaitingPages() {
  // The time is checked after a page is painted, so each tick prints at least one waiting page
  // however slow it is. 50 ms is half the interval between ticks.
  constexpr auto kPrintingSlice = std::chrono::milliseconds(50);
  const auto until = std::chrono::steady_clock::now() + kPrintingSlice;
  try {
    while (auto page = output_->Take()) {
      view_.PrintPage(*page);
      ++printed_;
      if (std::chrono::steady_clock::now() >= until) break;
    }
  } catch (...) {
    EndOutput(false);
    message_.clear();
    throw;
  }
}

// Ends the worker, then sends or cancels the print job, or gives the PDF
// its name or removes it.
void TPrintPreviewLogic::EndOutput(bool complete) {
  output_.reset();
  if (outputKind_ == TOutputKind::Print) {
    view_.EndPrint(complete);
    return;
  }
  // The members are emptied first, so even if the rename throws, the destructor has no file left
  // to remove.
  const std::string part = std::exchange(pdfPart_, {});
  const std::string target = std::exchange(pdfTarget_, {});
  if (!complete) {
    RemovePart(part);
    return;
  }
  try {
    platform::RenameReplacing(part, target);
  } catch (const std::exception& error) {
    RemovePart(part);
    throw std::runtime_error("Cannot write file \"" + target + "\": " + error.what());
  }
}

// "Saving page 12 of 300": the count once the preview found every page.
std::string TPrintPreviewLogic::OutputStatus() const {
  // With pages 5 to 20 chosen, 3 printed and 12 found, last becomes 12 and the text says page 8 of
  // 12. The page is held at last, since first plus done passes it after the final page. A preview
  // that failed is not used for the count, as its total may be short.
  const bool printing = outputKind_ == TOutputKind::Print;
  const int done = printing ? printed_ : output_->Progress().Rendered;
  int last = outputRange_.Last;
  const TPreviewProgress found = pages_->Progress();
  if (found.Complete && found.Failure.empty() && found.Found > 0)
    last = last > 0 ? std::min(last, found.Found) : found.Found;
  int page = std::max(outputRange_.First, 1) + done;
  if (last > 0) page = std::min(page, last);
  return std::string(printing ? "Printing" : "Saving") + " page " + std::to_string(page) +
         (last > 0 ? " of " + std::to_string(last) : "") + (printing ? "" : " as PDF") + "; Esc stops";
}

}  // namespace orvel
