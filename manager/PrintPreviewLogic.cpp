#include "manager/PrintPreviewLogic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "common/OrvelJobBytes.h"
#include "common/OrvelNames.h"
#include "manager/FormPlacement.h"
#include "manager/PreviewFormDescription.h"
#include "platform/CodePage.h"
#include "platform/FilePath.h"
#include "platform/IniFile.h"
#include "platform/SharedReadFile.h"
#include "render/PdfWriter.h"

namespace orvel {
namespace {

constexpr const char* kEmulationSection = "PreviewEmulation";
constexpr const char* kPaperSection = "PreviewPaper";
// The viewer's code page of each file, as the viewer keeps it.
constexpr const char* kCodePageSection = "CodePages";

// Percent of the screen's size; 0 fits the page's width to the window.
constexpr int kZoomPercents[] = {0, 50, 75, 100, 150, 200, 300, 400};

struct TEmulationChoice {
  const char* Key;
  const char* Name;
  std::optional<render::Language> Language;
};
constexpr TEmulationChoice kEmulations[] = {
    {"auto", "Automatic", std::nullopt},
    {"text", "Plain text", render::Language::Text},
    {"pcl", "PCL 5", render::Language::Pcl},
    {"escp", "ESC/P", render::Language::Escp},
};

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

template <typename TChoice, std::size_t N>
int ChoiceOf(const TChoice (&choices)[N], const std::string& key) {
  for (std::size_t i = 0; i < N; ++i)
    if (key == choices[i].Key) return static_cast<int>(i);
  return 0;
}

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
  const std::string stem = printout.substr(0, printout.find('.'));
  if (stem.empty() || stem.size() > 5 ||
      !std::all_of(stem.begin(), stem.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return std::stoi(stem);
}

std::string PaperText(const render::Page& page) {
  for (const auto& paper : {render::PaperA4(), render::PaperLetter()})
    if (std::abs(paper.width - page.width) < 100 && std::abs(paper.height - page.height) < 100) return paper.name;
  const auto millimetres = [](int32_t units) { return std::to_string(std::lround(units * 25.4 / render::kUnitsPerInch)); };
  return millimetres(page.width) + " x " + millimetres(page.height) + " mm";
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += "; ";
    text += part;
  }
  return text;
}

}  // namespace

std::optional<TPreviewSubject> PreviewSubjectOf(const TLogViewerLogic& viewer, const std::string& programDirectory) {
  const std::string& name = viewer.ShownName();
  const std::string& extension = viewer.Extension();
  const bool printouts = std::equal(extension.begin(), extension.end(), kPrintoutExtension.begin(),
                                    kPrintoutExtension.end(), [](char a, char b) {
                                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                                    });
  if (!printouts || name.empty()) return std::nullopt;
  const int job = viewer.SelectedJob();
  if (job >= 0 && static_cast<std::size_t>(job) < viewer.Jobs().Count())
    return TPreviewSubject{programDirectory, name, viewer.Jobs().Job(static_cast<std::size_t>(job)), job + 1};
  if (viewer.Jobs().Count() == 0 && !viewer.ReadingJobs()) return TPreviewSubject{programDirectory, name, std::nullopt, 0};
  return std::nullopt;
}

TPrintPreviewLogic::TPrintPreviewLogic(IPrintPreviewView& view, TPreviewSubject subject, std::string settingsFile)
    : view_(view), subject_(std::move(subject)), settingsFile_(std::move(settingsFile)) {
  if (!settingsFile_.empty()) {
    const TIniFile settings(settingsFile_);
    emulation_ = ChoiceOf(kEmulations, settings.ReadString(kEmulationSection, subject_.Printout, "auto"));
    paper_ = ChoiceOf(kPapers, settings.ReadString(kPaperSection, subject_.Printout, "auto"));
  }
  if (!subject_.Job)
    bytesNote_ = "the whole file, with every CR LF taken as an LF";
  else if (!subject_.Job->KeepsLineEnds)
    bytesNote_ = "shown with every CR LF taken as an LF: the job index keeps no record of its added line ends";
}

TPrintPreviewLogic::~TPrintPreviewLogic() = default;

const std::vector<std::string>& TPrintPreviewLogic::ZoomChoices() {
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

TBytePipe::TWriter TPrintPreviewLogic::Writer() const {
  const std::string printout = subject_.Directory + subject_.Printout;
  if (!subject_.Job) {
    return [printout](const TByteSink& sink) -> std::optional<std::string> {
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
  pages_.reset();
  pages_ = std::make_unique<TPreviewPages>(Writer(), Options());
  pageShown_ = false;
  Show(page_);
}

void TPrintPreviewLogic::Show(int page) {
  const TPreviewProgress progress = pages_->Progress();
  if (progress.Complete) page = std::min(page, std::max(progress.Found - 1, 0));
  page = std::max(page, 0);
  if (page != page_) pageShown_ = false;
  page_ = page;
  message_.clear();
  pages_->Want(page_);
  ShowState();
}

void TPrintPreviewLogic::FirstClick() { Show(0); }
void TPrintPreviewLogic::PreviousClick() { Show(page_ - 1); }
void TPrintPreviewLogic::NextClick() {
  const TPreviewProgress progress = pages_->Progress();
  if (!progress.Complete || page_ + 1 < progress.Found) Show(page_ + 1);
}
void TPrintPreviewLogic::LastClick() {
  const TPreviewProgress progress = pages_->Progress();
  if (progress.Complete) Show(progress.Found - 1);
}

void TPrintPreviewLogic::SetZoom(int choice) {
  zoom_ = std::clamp(choice, 0, static_cast<int>(std::size(kZoomPercents)) - 1);
  view_.ShowChoices(zoom_, emulation_, paper_);
  view_.PageChanged(false);
}

// From fit width, the zoom steps from the size nearest it; here from 100 %.
void TPrintPreviewLogic::ZoomInClick() { SetZoom(zoom_ == 0 ? 4 : zoom_ + 1); }
void TPrintPreviewLogic::ZoomOutClick() { SetZoom(zoom_ == 0 ? 2 : std::max(zoom_ - 1, 1)); }

void TPrintPreviewLogic::Remember(const char* section, const std::string& value) const {
  if (!settingsFile_.empty()) WriteIniValue(settingsFile_, section, subject_.Printout, value);
}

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
  ShowState();
  return ticking_;
}

void TPrintPreviewLogic::ShowState() {
  const TPreviewProgress progress = pages_->Progress();
  const auto page = pages_->Page(page_);
  if (progress.Complete && progress.Found > 0 && page_ >= progress.Found) {
    Show(progress.Found - 1);
    return;
  }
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
  view_.ShowLook({page_ > 0, !progress.Complete || page_ + 1 < progress.Found, progress.Complete && progress.Found > 0,
                  progress.Found > 0});
  view_.ShowJobLine(JobLine(progress, page.get()));
  view_.ShowNotes(message_.empty() ? Notes(progress, page.get()) : message_);
  // Once idle, the page wanted is rendered (and shown above) or past the job's end.
  const bool ticking = !progress.Idle;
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
  const double dpi = DotsPerInch(areaWidth, *page);
  return DrawPage(std::move(page), dpi, dpi, kPreviewForm.SheetMargin, kPreviewForm.SheetMargin);
}

TDeviceBox TPrintPreviewLogic::DrawingExtent(int areaWidth) const {
  const auto page = pages_->Page(page_);
  if (!page) return {};
  const double dpi = DotsPerInch(areaWidth, *page);
  const auto pixels = [dpi](int32_t units) { return static_cast<int>(std::lround(units * dpi / render::kUnitsPerInch)); };
  return {0, 0, pixels(page->width) + 2 * kPreviewForm.SheetMargin, pixels(page->height) + 2 * kPreviewForm.SheetMargin};
}

void TPrintPreviewLogic::PrintClick() {
  TPagePass pass(Writer(), Options());
  view_.Print(Name(), pass);
}

void TPrintPreviewLogic::SavePdfClick() {
  const std::string target = view_.AskPdfFileName(Name() + ".pdf");
  if (target.empty()) return;
  std::ofstream out(platform::PathOf(target), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file \"" + target + "\"");
  TPagePass pass(Writer(), Options());
  render::PdfWriter writer(out);
  while (auto page = pass.Next()) writer.AddPage(*page);
  writer.Finish();
  out.close();
  if (!out) throw std::runtime_error("Cannot write file \"" + target + "\"");
  message_ = "Saved " + std::to_string(pass.Count()) + (pass.Count() == 1 ? " page" : " pages") + " to " + target;
  view_.ShowNotes(message_);
}

}  // namespace orvel
