// The preview's toolkit-free logic: which bytes it renders, the page count
// and the controls' enabling as pages are found, the job's line and the
// page's notes, the choices remembered per file, the drawing at a zoom and
// at a printer's resolution, and saving as PDF.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/OrvelJobIndexFormat.h"
#include "manager/JobTable.h"
#include "manager/PageDrawing.h"
#include "manager/PreviewFormDescription.h"
#include "manager/PrintPreviewLogic.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

// Runs the preview's logic against a view that records what it is told to show and answers the
// file and print dialogs from preset fields. The fixture writes a job file, and for a single job
// its index too, into a temporary folder and returns the subject to open. A test then opens the
// logic, clicks, and ticks it until it waits for nothing, since finding pages, saving and printing
// go on between the ticks. The drawing tests need no view and check pixel positions worked out
// from a page's own units.
class TFakePreviewView final : public IPrintPreviewView {
 public:
  void ShowCaption(const std::string& caption) override { Caption = caption; }
  void ShowJobLine(const std::string& text) override { JobLine = text; }
  void ShowPageStatus(const std::string& text) override { PageStatus = text; }
  void ShowNotes(const std::string& text) override { Notes = text; }
  void ShowLook(const TPreviewLook& look) override { Look = look; }
  void ShowChoices(int zoom, int emulation, int paper) override { Choices = {zoom, emulation, paper}; }
  void PageChanged(bool toTop) override {
    ++Changes;
    ToTop = toTop;
  }
  void SetTicking(bool on) override { Ticking = on; }
  // An empty PdfFile is the answer of an operator who cancelled the dialog.
  std::string AskPdfFileName(const std::string& suggested) override {
    Suggested = suggested;
    return PdfFile;
  }
  // No range means that the dialog was cancelled. The last outcome is cleared only when a print
  // really begins, so PrintEnded then tells about the new job alone.
  std::optional<TPageRange> BeginPrint(const std::string& title) override {
    PrintTitle = title;
    if (PrintRange) PrintEnded.reset();
    return PrintRange;
  }
  void PrintPage(const render::Page& page) override {
    if (FailPrinting) throw std::runtime_error("Cannot print to the fake printer");
    PrintedTexts.push_back(std::get<render::TextRun>(page.items.at(0)).text);
    // Keeps a copy of the notes, since the closing message replaces them before the test can look.
    NotesWhilePrinting = Notes;
  }
  void EndPrint(bool complete) override { PrintEnded = complete; }

  std::string Caption, JobLine, PageStatus, Notes, Suggested, PdfFile, PrintTitle, NotesWhilePrinting;
  std::optional<TPageRange> PrintRange;
  bool FailPrinting = false;
  std::vector<std::u32string> PrintedTexts;
  // Whether the print job was sent (true) or cancelled; none while open.
  std::optional<bool> PrintEnded;
  TPreviewLook Look;
  // Starts at -1, which none of the expected choices uses, so a test can tell that the choices
  // were really shown.
  std::array<int, 3> Choices{-1, -1, -1};
  int Changes = 0;
  bool ToTop = false;
  bool Ticking = false;
};

// Ticks as the window's timer would, until the logic waits for nothing.
void Settle(TPrintPreviewLogic& logic) {
  while (logic.Tick()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::string TextPages(int count) {
  std::string text;
  for (int page = 1; page <= count; ++page) text += "page " + std::to_string(page) + "\r\n\f";
  return text;
}

// The first characters drawn on the page shown.
std::u16string FirstText(const TPrintPreviewLogic& logic) {
  // Takes the first text among the items and skips other kinds; a drawing without text gives an
  // empty string.
  for (const auto& item : logic.Drawing(800).Items)
    if (const auto* text = std::get_if<TDrawnText>(&item)) return text->Text;
  return {};
}

class PrintPreview : public testing::Test {
 protected:
  TPreviewSubject WholeFile(const std::string& name, const std::string& bytes) {
    WriteAll(dir.File(name), bytes);
    // No job and the number 0 stand for the file as a whole.
    return {dir.Path().string() + "/", name, std::nullopt, 0};
  }
  // A printout of one job sent as `sent` in one chunk, recorded as the
  // service records it, with its index line keeping that record (or not).
  TPreviewSubject Job(const std::string& sent, bool keepsRecord, const std::string& hash = {}) {
    std::string recorded;
    // An LF is stored as CR LF and the chunk is closed with another CR LF. The 11 bytes of
    // "\x1b@\x1b" "4italic\n" are thus recorded as 14, which is why the index line carries both
    // sizes.
    for (const char c : sent) recorded += c == '\n' ? std::string("\r\n") : std::string(1, c);
    recorded += "\r\n";
    TLineEndRecordWriter writer;
    writer.Chunk(sent.size(), true);
    const std::string record = writer.TakeLastLine() + "\r\n";
    // Without a hash from the caller, the right one is computed from the bytes as sent, so that
    // the check against the index succeeds.
    const std::string sentHash =
        hash.empty() ? UndoLineEnds([&sent, done = false](char* buffer, std::size_t) mutable {
                         // The reader hands out all the bytes on its first call and 0, the end, on
                         // the next. It does not look at the buffer's size, so the sent bytes have
                         // to be few enough to fit.
                         if (std::exchange(done, true)) return std::size_t{0};
                         std::copy(sent.begin(), sent.end(), buffer);
                         return sent.size();
                       }, nullptr, {}).Hash
                     : hash;
    std::string line = "0\t" + std::to_string(recorded.size()) + "\t" + std::to_string(sent.size()) +
                       "\t2026-12-15T10:42:03.250+01:00\t2026-12-15T10:42:03.900+01:00\t10.0.0.7:1025\tclosed\t" +
                       sentHash;
    // The last field is the length of the record, its CR LF included; it is left out when the
    // index keeps no record.
    line += keepsRecord ? "\t" + std::to_string(record.size()) + "\r\n" : "\r\n";
    // The record stands directly before the index line that gives its length.
    const std::string index = std::string(kJobIndexHeader) + "\r\n" + (keepsRecord ? record : "") + line;
    WriteAll(dir.File("09100.mon"), recorded);
    WriteAll(dir.File("09100.jobs"), index);
    const TJobTable jobs = ReadJobTable(index, recorded.size());
    // Shows what the reader ignored if the line built here was not accepted as a job.
    EXPECT_EQ(jobs.Count(), 1u) << jobs.Ignored();
    return {dir.Path().string() + "/", "09100.mon", jobs.Job(0), 1};
  }

  TempDir dir;
  // Declared in the fixture, so the view outlives the logic objects that the tests create on it.
  TFakePreviewView view;
};

// Emulation 0 leaves the language to be found from the bytes, and 1 forces plain text, which the
// job line marks as chosen. Read as text, the ESC bytes of a job are not drawn, so "\x1b@x" shows
// "@x". A language that is recognised but not shown leaves no pages and a note.
TEST_F(PrintPreview, CountsPagesAsFoundAndEnablesWhatCanBeDone) {
  struct {
    const char* what;
    std::string bytes;
    int emulation;
    const char* status;
    const char* language;
    const char* note;
    std::u16string firstText;
  } const cases[] = {
      {"plain text", TextPages(3), 0, "Page 1 of 3", ", plain text, A4", "the whole file", u"page 1"},
      {"ESC/P", "\x1b@\x1b" "EBold\x1b" "F plain\r\n", 0, "Page 1 of 1", ", ESC/P, A4", "", u"Bold"},
      {"ESC/P read as text", "\x1b@x\r\n", 1, "Page 1 of 1", ", plain text (chosen), A4", "", u"@x"},
      {"PCL XL", ") HP-PCL XL;2;0\r\n\xd1\x58\x02\x00", 0, "No pages", ", PCL XL, Automatic",
       "PCL XL is not shown as pages", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPrintPreviewLogic logic(view, WholeFile("06000.mon", c.bytes));
    logic.Open();
    logic.SetEmulation(c.emulation);
    Settle(logic);
    EXPECT_FALSE(view.Ticking);
    EXPECT_EQ(view.PageStatus, c.status);
    EXPECT_EQ(view.Caption, "Preview of 06000.mon");
    EXPECT_EQ(view.JobLine, "06000.mon, the whole file, port 6000" + std::string(c.language));
    // An empty expected note is found in any text, so those cases put no condition on the notes.
    EXPECT_NE(view.Notes.find(c.note), std::string::npos) << view.Notes;
    const bool pages = std::string(c.status) != "No pages";
    // Previous is off on the first page, and next is on only where there are three pages. The last
    // two stay off when there is nothing to show.
    EXPECT_EQ(view.Look, (TPreviewLook{false, std::string(c.status) == "Page 1 of 3", pages, pages}));
    if (!c.firstText.empty()) {
      EXPECT_EQ(FirstText(logic).substr(0, c.firstText.size()), c.firstText);
    }
  }
}

TEST_F(PrintPreview, PagesThroughTheJobAndStopsAtItsEnds) {
  TPrintPreviewLogic logic(view, WholeFile("06001.mon", TextPages(4)));
  logic.Open();
  Settle(logic);
  const int changes = view.Changes;
  logic.NextClick();
  Settle(logic);
  EXPECT_EQ(FirstText(logic), u"page 2");
  EXPECT_EQ(view.PageStatus, "Page 2 of 4");
  // Turning one page must redraw once, not again at each tick.
  EXPECT_EQ(view.Changes, changes + 1);
  EXPECT_TRUE(view.ToTop);
  logic.LastClick();
  Settle(logic);
  EXPECT_EQ(FirstText(logic), u"page 4");
  EXPECT_FALSE(view.Look.Next);
  // Next on the last page does nothing; the status stays at 4 of 4.
  logic.NextClick();
  Settle(logic);
  EXPECT_EQ(view.PageStatus, "Page 4 of 4");
  logic.FirstClick();
  // Clicked before any tick has followed the first click, Previous must still not go below page 1.
  logic.PreviousClick();
  Settle(logic);
  EXPECT_EQ(FirstText(logic), u"page 1");
  EXPECT_FALSE(view.Look.Previous);
}

TEST_F(PrintPreview, RendersTheJobAsSentOrSaysHowItsBytesWereTaken) {
  // ESC/P's italic in a job holding an LF: as sent, the record's line ends
  // are dropped.
  const std::string sent = "\x1b@\x1b" "4italic\n";
  struct {
    const char* what;
    bool keepsRecord;
    // Left empty, it lets the fixture compute the matching hash; a given one takes its place and
    // makes the check disagree.
    std::string hash;
    const char* note;
  } const cases[] = {
      {"as sent", true, "", ""},
      {"no record", false, "",
       "shown with every CR LF taken as an LF: the job index keeps no record of its added line ends"},
      {"changed", true, std::string(32, '0'), "not shown as sent: the hash of its bytes as sent is not the job index's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPrintPreviewLogic logic(view, Job(sent, c.keepsRecord, c.hash));
    logic.Open();
    Settle(logic);
    EXPECT_EQ(view.Caption, "Preview of 09100.mon job 1");
    // The index's time, 10:42:03.250+01:00, is shown without its fraction and offset.
    EXPECT_EQ(view.JobLine, "Job 1 of 09100.mon, port 9100, 2026-12-15 10:42:03, from 10.0.0.7:1025, ESC/P, A4");
    EXPECT_EQ(view.Notes, c.note);
    // The job is rendered in all three cases, and ESC 4 is taken as a command rather than drawn;
    // only the note differs.
    EXPECT_EQ(FirstText(logic), u"italic");
  }
}

TEST_F(PrintPreview, RemembersEmulationAndPaperForEachFileAndTakesTheViewersCodePage) {
  const std::string settings = dir.File("settings.ini");
  // The code page was stored for this file by name, so 06002.mon gets table 852 while 06003.mon
  // below falls back to Windows 1250.
  WriteAll(settings, "[CodePages]\n06002.mon=852\n");
  {
    TPrintPreviewLogic logic(view, WholeFile("06002.mon", "x"), settings);
    logic.Open();
    EXPECT_EQ(view.Choices, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(logic.Options().emulation.table, render::CharacterTable::Pc852);
    logic.SetEmulation(3);
    logic.SetPaper(2);
    Settle(logic);
    EXPECT_NE(view.JobLine.find("ESC/P (chosen), Letter"), std::string::npos) << view.JobLine;
  }
  // The first logic is gone by now, so emulation 3 and paper 2 can reach this one only through the
  // settings file.
  TPrintPreviewLogic again(view, WholeFile("06002.mon", "x"), settings);
  again.Open();
  EXPECT_EQ(view.Choices, (std::array<int, 3>{0, 3, 2}));
  EXPECT_EQ(again.Options().language, render::Language::Escp);
  TPrintPreviewLogic other(view, WholeFile("06003.mon", "x"), settings);
  other.Open();
  // Choices made for one file must not show up for another.
  EXPECT_EQ(view.Choices, (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(other.Options().emulation.table, render::CharacterTable::Windows1250);
}

TEST_F(PrintPreview, ZoomsFromFitWidthInSteps) {
  TPrintPreviewLogic logic(view, WholeFile("06004.mon", "x"));
  logic.Open();
  Settle(logic);
  const int margin = kPreviewForm.SheetMargin;
  // A4 at fit width fills the area but for the margins.
  EXPECT_EQ(logic.Drawing(800).Sheet.Width, 800 - 2 * margin);
  // The extent includes both margins, so at fit width it equals the area and leaves nothing to
  // scroll sideways.
  EXPECT_EQ(logic.DrawingExtent(800).Width, 800);
  // A4 is 210 mm, or 793.7 dots at 96 per inch. Zoom 4 is one and a half times that, 1190.6,
  // rounded to 1191; 5, 6 and 7 are two, three and four times. The second click at 7 changes
  // nothing, as it is the largest.
  struct {
    void (TPrintPreviewLogic::*click)();
    int zoom;
    int sheetWidth;  // A4's 8.27 inches at 96 dots per inch and the zoom
  } const steps[] = {
      {&TPrintPreviewLogic::ZoomInClick, 4, 1191},  {&TPrintPreviewLogic::ZoomInClick, 5, 1587},
      {&TPrintPreviewLogic::ZoomInClick, 6, 2381},  {&TPrintPreviewLogic::ZoomInClick, 7, 3175},
      {&TPrintPreviewLogic::ZoomInClick, 7, 3175},  {&TPrintPreviewLogic::ZoomOutClick, 6, 2381},
  };
  for (const auto& step : steps) {
    (logic.*step.click)();
    EXPECT_EQ(view.Choices[0], step.zoom);
    EXPECT_EQ(logic.Drawing(800).Sheet.Width, step.sheetWidth);
  }
  // Zoom 1 is the smallest, half of the real size, so zooming out from there stays at 397 dots.
  logic.SetZoom(1);
  logic.ZoomOutClick();
  EXPECT_EQ(view.Choices[0], 1);
  EXPECT_EQ(logic.Drawing(800).Sheet.Width, 397);
}

TEST(PageDrawing, PlacesTextBitmapsAndFillsInTheDevicesPixels) {
  auto page = std::make_shared<render::Page>();
  page->width = 8 * render::kUnitsPerInch;
  page->height = 10 * render::kUnitsPerInch;
  render::TextRun condensed;  // 12 points at 12 characters per inch, underlined
  condensed.y = render::kUnitsPerInch;
  condensed.heightPoints = 12;
  condensed.underline = true;
  condensed.text = U"ab\U0001F600";
  // A character's 900 units are a twelfth of an inch here, which makes 50 pixels at 600 dots per
  // inch.
  condensed.x = {0, 900, 1800};
  condensed.endX = 2700;
  // Copied from the first run, so the position and height in points stay the same and the doubling
  // comes from the flags alone.
  render::TextRun wide = condensed;  // double width and height, bold italic
  wide.underline = false;
  wide.doubleWidth = wide.doubleHeight = wide.bold = wide.italic = true;
  wide.text.resize(1);
  wide.text[0] = U'W';
  wide.x = {5400};
  wide.endX = 5400 + 2160;
  render::Bitmap bitmap;
  bitmap.x = render::kUnitsPerInch;
  bitmap.y = 2 * render::kUnitsPerInch;
  bitmap.dpiX = bitmap.dpiY = 300;
  bitmap.width = 301;
  bitmap.height = 3;
  bitmap.bits.assign(bitmap.Stride() * 3, 0xFF);
  page->items = {condensed, wide, bitmap, render::Fill{0, 0, 1, 1, 0x808080}};

  // Draws for 600 dots per inch with the sheet's corner at 10, 20, so all positions below carry
  // that offset: 8 inches become 4800 pixels and the baseline at one inch lies at 600 + 20.
  const TPageDrawing drawing = DrawPage(page, 600, 600, 10, 20);
  EXPECT_EQ(drawing.Sheet, (TDeviceBox{10, 20, 4800, 6000}));
  ASSERT_EQ(drawing.Items.size(), 4u);
  const auto& text = std::get<TDrawnText>(drawing.Items[0]);
  EXPECT_EQ(text.Text, u"ab\U0001F600");
  // One entry for each UTF-16 unit: the last character takes two units, and both share its
  // position 110.
  EXPECT_EQ(text.CharacterX, (std::vector<int>{10, 60, 110, 110}));
  EXPECT_EQ(text.Baseline, 620);
  // 12 points are a sixth of an inch, 100 pixels at this resolution.
  EXPECT_EQ(text.PixelHeight, 100);
  // A 12-point body has a natural pitch of 10 characters per inch, so 12 per inch needs letters
  // narrowed to 10/12.
  EXPECT_NEAR(text.WidthScale, 10.0 / 12, 1e-9);
  EXPECT_EQ(text.Underline, (TDeviceBox{10, 629, 150, 6}));
  const auto& big = std::get<TDrawnText>(drawing.Items[1]);
  EXPECT_EQ(big.PixelHeight, 200);
  EXPECT_NEAR(big.WidthScale, 1.0, 1e-9);  // twice as wide for twice as high a body
  EXPECT_TRUE(big.Bold && big.Italic);
  EXPECT_EQ(big.Underline, TDeviceBox{});
  // 300-dpi dots on a 600-dpi device: two pixels each, exactly.
  EXPECT_EQ(std::get<TDrawnBitmap>(drawing.Items[2]).Target, (TDeviceBox{610, 1220, 602, 6}));
  // The drawing points into the page instead of copying the dots, so the page has to live as long
  // as the drawing is used.
  EXPECT_EQ(std::get<TDrawnBitmap>(drawing.Items[2]).Bitmap, &std::get<render::Bitmap>(page->items[2]));
  // A rule thinner than a pixel still shows.
  EXPECT_EQ(std::get<TDrawnFill>(drawing.Items[3]).Box, (TDeviceBox{10, 20, 1, 1}));
}

// The leftmost dot is the highest bit, and a row starts on a new byte. Cover is 255 times the
// share of set dots, rounded down: two of four give 127 and one of three gives 85. When drawn
// larger, a dot simply fills all the pixels it covers.
TEST(PageDrawing, ShowsABitmapDrawnSmallerAsTheShareOfItsDots) {
  const auto bitmapOf = [](int width, int height, std::vector<std::uint8_t> bits) {
    render::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bits = std::move(bits);
    return bitmap;
  };
  struct {
    render::Bitmap bitmap;
    int width, height;
    std::vector<std::uint8_t> cover;
  } const cases[] = {
      {bitmapOf(4, 2, {0xC0, 0xC0}), 2, 1, {255, 0}},
      {bitmapOf(2, 2, {0x80, 0x40}), 1, 1, {127}},
      {bitmapOf(1, 1, {0x80}), 2, 2, {255, 255, 255, 255}},
      {bitmapOf(9, 1, {0x00, 0x80}), 3, 1, {0, 0, 85}},  // the ninth dot, in the row's second byte
  };
  for (const auto& c : cases) EXPECT_EQ(CoverOf(c.bitmap, c.width, c.height).Cover, c.cover);
}

// The files in the test's folder.
std::vector<std::string> FilesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PrintPreview, SavesEveryPageAsPdfOnAWorkerAndNamesTheFileOnceComplete) {
  TPrintPreviewLogic logic(view, WholeFile("06005.mon", TextPages(3)));
  logic.Open();
  Settle(logic);
  view.PdfFile = dir.File("out.pdf");
  WriteAll(view.PdfFile, "the old file");
  logic.SavePdfClick();
  EXPECT_EQ(view.Suggested, "06005.mon.pdf");
  // The click returns at once; the file keeps its old bytes until the PDF is complete.
  EXPECT_TRUE(view.Ticking);
  EXPECT_FALSE(view.Look.Output);
  // Checks only how the note begins and ends, because the page number depends on how far the
  // worker has come.
  EXPECT_EQ(view.Notes.rfind("Saving page ", 0), 0u) << view.Notes;
  EXPECT_NE(view.Notes.find(" of 3 as PDF; Esc stops"), std::string::npos) << view.Notes;
  EXPECT_EQ(ReadAll(view.PdfFile), "the old file");
  Settle(logic);
  EXPECT_EQ(view.Notes, "Saved 3 pages to " + view.PdfFile);
  EXPECT_TRUE(view.Look.Output);
  const std::string pdf = ReadAll(view.PdfFile);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
  // Nothing but the finished file may remain, so whatever was written on the way has to be gone
  // too.
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"06005.mon", "out.pdf"}));

  view.PdfFile.clear();
  logic.SavePdfClick();  // cancelled
  EXPECT_FALSE(logic.Outputting());
  view.PdfFile = dir.File("missing/out.pdf");
  // A folder that does not exist is reported by the click itself, and the logic must not be left
  // believing that it is still saving.
  EXPECT_THROW(logic.SavePdfClick(), std::runtime_error);
  EXPECT_FALSE(logic.Outputting());
}

TEST_F(PrintPreview, AStoppedPdfLeavesNoFileUnderItsNameNorAPartOfOne) {
  // Stopped at once, and stopped when the worker may have written every page.
  for (const bool settleFirst : {false, true}) {
    SCOPED_TRACE(settleFirst);
    TPrintPreviewLogic logic(view, WholeFile("06005.mon", TextPages(2000)));
    logic.Open();
    // No settling after Open: saving has to work while the pages are still being looked for.
    view.PdfFile = dir.File("out.pdf");
    logic.SavePdfClick();
    if (settleFirst) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(logic.StopOutput());
    // The first call tells that something was stopped; the second finds nothing running and
    // returns false.
    EXPECT_FALSE(logic.StopOutput());
    EXPECT_EQ(view.Notes, "Saving stopped: no file was written");
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"06005.mon"}));
    EXPECT_FALSE(logic.Outputting());
  }
  // Closing the window while saving.
  {
    TPrintPreviewLogic logic(view, WholeFile("06005.mon", TextPages(2000)));
    logic.Open();
    // The file name from the loop above still holds, so this starts a real save, which the end of
    // the block has to break off and clear away.
    logic.SavePdfClick();
  }
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"06005.mon"}));
}

TEST_F(PrintPreview, PrintsTheChosenPagesAFewAtEachTickAndSendsTheJob) {
  TPrintPreviewLogic logic(view, WholeFile("06005.mon", TextPages(5)));
  logic.Open();
  Settle(logic);
  // The view has no range yet, which it reports as a cancelled dialog, though it was already given
  // the title.
  logic.PrintClick();  // cancelled
  EXPECT_EQ(view.PrintTitle, "06005.mon");
  EXPECT_FALSE(logic.Outputting());

  view.PrintRange = TPageRange{2, 3};
  logic.PrintClick();
  // The note names the first page to be printed and the last one of the range, not their number:
  // pages 2 to 3 make two pages.
  EXPECT_EQ(view.Notes, "Printing page 2 of 3; Esc stops");
  EXPECT_FALSE(view.Look.Output);
  EXPECT_TRUE(view.PrintedTexts.empty()) << "pages are printed at the ticks";
  Settle(logic);
  EXPECT_EQ(view.PrintedTexts, (std::vector<std::u32string>{U"page 2", U"page 3"}));
  EXPECT_EQ(view.PrintEnded, true);
  EXPECT_EQ(view.Notes, "Printed 2 pages");
  EXPECT_TRUE(view.Look.Output);

  view.PrintedTexts.clear();
  // A default range stands for all the pages, five here.
  view.PrintRange = TPageRange{};
  logic.PrintClick();
  Settle(logic);
  EXPECT_EQ(view.PrintedTexts.size(), 5u);
  EXPECT_EQ(view.NotesWhilePrinting.rfind("Printing page ", 0), 0u) << view.NotesWhilePrinting;
}

TEST_F(PrintPreview, AStoppedOrFailedPrintCancelsItsJob) {
  // Long enough that neither print can be over before it is stopped or fails.
  TPrintPreviewLogic logic(view, WholeFile("06005.mon", TextPages(2000)));
  logic.Open();
  view.PrintRange = TPageRange{};
  logic.PrintClick();
  EXPECT_TRUE(logic.StopOutput());
  // An outcome that was never reported would not equal false, so this proves that the job was
  // ended as cancelled.
  EXPECT_EQ(view.PrintEnded, false);
  EXPECT_EQ(view.Notes, "Printing stopped: the print job was cancelled");

  view.FailPrinting = true;
  logic.PrintClick();
  // The printer's error leaves through Tick, but the job is cancelled first, so the caller finds
  // no print left open. PrintEnded was cleared when this print began, so the false below is its
  // own.
  EXPECT_THROW(Settle(logic), std::runtime_error);
  EXPECT_EQ(view.PrintEnded, false);
  EXPECT_FALSE(logic.Outputting());
  // Ticking still works after the failure and makes saving and printing available again.
  Settle(logic);
  EXPECT_TRUE(view.Look.Output);
}

}  // namespace
}  // namespace orvel::test
