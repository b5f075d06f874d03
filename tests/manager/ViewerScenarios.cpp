// The viewer's behaviour as the operator meets it, one table of scenarios
// run against each toolkit's real window through its driver.

#include "tests/manager/ViewerScenarios.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/FilePath.h"
#include "tests/support/OneByteJobLines.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Name of the settings file, which lies in a folder of its own beside the program folder.
const std::string kIniName = "OrvelServerServiceManager.INI";

// The files and settings of one scenario. Listed files and the settings file live in separate
// temporary folders, so storing a placement cannot disturb what the viewer lists. Both folders
// last as long as this object, so it must outlive the driver made from it.
class TScenario {
 public:
  TScenario() {
    // The clock stands still at noon UTC on 15 December 2026. Noon in mid-month is December in
    // every time zone, so the archive's month folder is 2026-12 wherever the test runs.
    settings_ = {dir_.Path().string() + Separator(), settingsDir_.File(kIniName),
                 [] { return system_clock::time_point(sys_days{2026y / 12 / 15} + hours(12)); }};
  }

  // Null, with the reason given, where the toolkit cannot make windows.
  std::unique_ptr<IViewerDriver> Driver(std::string& skipWhy) { return MakeViewerDriver(settings_, skipWhy); }

  // The native separator is a wide character on Windows, hence the cast; expected paths built with
  // it match on either platform.
  static std::string Separator() { return std::string(1, static_cast<char>(fs::path::preferred_separator)); }
  const std::string& ProgramDir() const { return settings_.ProgramDirectory; }
  const std::string& SettingsFile() const { return settings_.PlacementFile; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  void Write(const std::string& name, const std::string& bytes) const { WriteAll(File(name), bytes); }
  void Append(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps the line ends as given. The stream is a temporary, closed at the end of
    // the statement, so the bytes are in the file before the scenario goes on.
    std::ofstream(platform::PathOf(File(name)), std::ios::binary | std::ios::app) << bytes;
  }
  bool Exists(const std::string& name) const { return fs::exists(dir_.Path() / name); }

 private:
  TempDir dir_;
  TempDir settingsDir_;
  TLogViewerSettings settings_;
};

// Lets the stored settings be compared with one text, whether a toolkit ends its lines with CR LF
// or LF.
std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

void TheMaskDecidesCaptionArchiveButtonListAndCount(TScenario& s, IViewerDriver& viewer) {
  s.Write("06000.log", "a\r\n");
  s.Write("06001.log", "b\r\n");
  s.Write("06002.mon", "c\r\n");
  s.Write("06002.jobs", "#orvel-jobs\t1\r\n");  // a printout's job index is never listed
  const struct {
    const char* Mask;
    const char* Caption;
    bool ArchiveEnabled;
    std::vector<std::string> Names;
  } cases[] = {
      {"*.log", "Logs Viewer", true, {"06000.log", "06001.log"}},
      {"*.mon", "Printouts Viewer", false, {"06002.mon"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mask);
    viewer.Open(c.Mask);
    EXPECT_EQ(viewer.Caption(), c.Caption);
    EXPECT_EQ(viewer.ArchiveEnabled(), c.ArchiveEnabled);
    EXPECT_EQ(viewer.Listed(), c.Names);
    EXPECT_EQ(viewer.Count(), "Count: " + std::to_string(c.Names.size()));
    // Ends this viewer so that the next mask opens a new one on the same driver.
    viewer.Destroy();
  }
}

void AnsweringNoToTheArchiveQuestionChangesNothing(TScenario& s, IViewerDriver& viewer) {
  s.Write("06000.log", "event\r\n");
  viewer.Open("*.log");
  viewer.Select("06000.log");
  // Set before the click, because the question is answered while the click is being handled.
  viewer.AnswerQuestions(false);
  viewer.ClickArchive();
  const std::vector<TShownBox> boxes = viewer.TakeBoxes();
  // Asserted rather than expected, as the lines below index into the boxes.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, "Confirm");
  EXPECT_EQ(boxes[0].Text, "Move all files to archive?");
  EXPECT_EQ(boxes[0].Icon, TBoxIcon::Question);
  EXPECT_TRUE(boxes[0].NoIsDefault);
  EXPECT_TRUE(s.Exists("06000.log"));
  // Not even an empty archive folder may be left behind.
  EXPECT_FALSE(s.Exists("Archive"));
  EXPECT_EQ(viewer.Listed(), std::vector<std::string>{"06000.log"});
  EXPECT_EQ(viewer.Pane(), std::vector<std::string>{"event"});
}

void AMonthFolderThatCannotBeCreatedIsReportedAndNothingElseHappens(TScenario& s, IViewerDriver& viewer) {
  s.Write("06000.log", "event\r\n");
  // A file named Archive keeps the folder Archive/2026-12 from being created.
  s.Write("Archive", "a file where the folder should be");
  viewer.Open("*.log");
  viewer.Select("06000.log");
  // The driver answers Yes unless told otherwise, so the question is passed and the error follows
  // as the second box.
  viewer.ClickArchive();
  const std::vector<TShownBox> boxes = viewer.TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Caption, "Confirm");
  EXPECT_EQ(boxes[1].Caption, "Can not create DstDirectory");
  EXPECT_EQ(boxes[1].Text, "Can not create directory:\n" + s.ProgramDir() + "Archive" + s.Separator() + "2026-12");
  EXPECT_EQ(boxes[1].Icon, TBoxIcon::Error);
  EXPECT_EQ(viewer.Pane(), std::vector<std::string>{"event"});
  EXPECT_EQ(viewer.Listed(), std::vector<std::string>{"06000.log"});
}

void JobsAppendedToTheIndexAreAddedKeepingTheSelectedRowAndTheScrollPosition(TScenario& s, IViewerDriver& viewer) {
  // One byte for each of the 300 jobs, so the printout already covers those whose index lines are
  // appended later.
  s.Write("06005.mon", std::string(300, 'x'));
  s.Write("06005.jobs", "#orvel-jobs\t1\r\n" + OneByteJobLines(0, 200));
  viewer.Open("*.mon");
  viewer.Select("06005.mon");
  viewer.SelectJob(120);
  // Scrolled away from the selected row, to where selecting it again would
  // not scroll.
  viewer.ShowLastJob();
  const int top = viewer.FirstJobShown();
  // At 0 the list would not have scrolled, and an unchanged position after the refresh would prove
  // nothing.
  ASSERT_GT(top, 0);
  // Jobs 200 to 299 follow the 200 already shown, giving 300 rows with the last at index 299.
  s.Append("06005.jobs", OneByteJobLines(200, 300));
  viewer.ClickRefresh();
  const std::vector<std::string> rows = viewer.JobRows();
  ASSERT_EQ(rows.size(), 300u);
  EXPECT_EQ(rows[299], "2026-12-15 10:42:03|10.0.0.7:1025|1|closed|= 1|no");
  EXPECT_EQ(viewer.SelectedJob(), 120);
  EXPECT_EQ(viewer.FirstJobShown(), top);
}

void APlacementThatCannotBeWrittenIsReportedOnCloseAndAgainOnDestruction(TScenario& s, IViewerDriver& viewer) {
  // A folder cannot be opened as a file for writing, whatever rights the test runs with.
  fs::create_directory(s.SettingsFile());  // a folder in the file's place
  const std::string expected = "Unable to write to " + s.SettingsFile() + ".";
  viewer.Open("*.log");
  viewer.Close();
  EXPECT_FALSE(viewer.IsShown());
  std::vector<TShownBox> boxes = viewer.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, expected);
  // The boxes of the close were taken above, so the one found now comes from the destruction
  // trying to write again.
  viewer.Destroy();
  boxes = viewer.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, expected);
}

// "ąę" in code page 852 and then "ął" in ISO-8859-2; the other file's "ął"
// in 1250.
void TheCodePageChosenForAFileIsRememberedAndTheOthersStayAtTheDefault(TScenario& s, IViewerDriver& viewer) {
  // Neither code page reads the whole line: 852 turns the last two bytes into box characters, and
  // 28592 turns the first two into other letters.
  s.Write("06000.mon", "\xA5\xA9 \xB1\xB3\r\n");
  s.Write("06001.mon", "\xB9\xB3\r\n");
  viewer.Open("*.mon");
  viewer.Select("06000.mon");
  EXPECT_EQ(viewer.ShownCodePage(), 1250);
  viewer.ChooseCodePage(852);
  EXPECT_EQ(viewer.Pane(), std::vector<std::string>{"ąę ▒│"});
  // The search looks for the letters as the chosen code page writes them.
  const auto match = viewer.FindNext("ĄĘ");
  // The capitals find the small letters: in 852 these are the bytes A5 A9 at the very start of the
  // file.
  EXPECT_EQ(match, (std::pair<std::uint64_t, std::uint64_t>{0, 2}));
  viewer.ChooseCodePage(28592);
  EXPECT_EQ(viewer.Pane(), std::vector<std::string>{"ĽŠ ął"});
  viewer.Close();
  // The viewer goes away entirely, so the one opened next can know the choice only from what was
  // stored.
  viewer.Destroy();

  viewer.Open("*.mon");
  viewer.Select("06000.mon");
  EXPECT_EQ(viewer.ShownCodePage(), 28592);
  EXPECT_EQ(viewer.Pane(), std::vector<std::string>{"ĽŠ ął"});
  viewer.Select("06001.mon");
  // No code page was chosen for this file, so it stays at 1250 although the other file has its
  // own.
  EXPECT_EQ(viewer.ShownCodePage(), 1250);
  EXPECT_EQ(viewer.Pane(), std::vector<std::string>{"ął"});
  const std::string stored = WithoutCarriageReturns(ReadAll(s.SettingsFile()));
  EXPECT_NE(stored.find("[TTCPServerLogViewer]\n"), std::string::npos) << stored;
  // Only the last choice is kept: 28592 has replaced 852.
  EXPECT_NE(stored.find("[CodePages]\n06000.mon=28592\n"), std::string::npos) << stored;
}

struct TViewerScenario {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // or underscores.
  const char* Name;
  void (*Run)(TScenario&, IViewerDriver&);
};

// A scenario runs only if it is listed here, and each one runs as a test of its own.
const TViewerScenario kScenarios[] = {
    {"TheMaskDecidesCaptionArchiveButtonListAndCount", TheMaskDecidesCaptionArchiveButtonListAndCount},
    {"AnsweringNoToTheArchiveQuestionChangesNothing", AnsweringNoToTheArchiveQuestionChangesNothing},
    {"AMonthFolderThatCannotBeCreatedIsReportedAndNothingElseHappens",
     AMonthFolderThatCannotBeCreatedIsReportedAndNothingElseHappens},
    {"JobsAppendedToTheIndexAreAddedKeepingTheSelectedRowAndTheScrollPosition",
     JobsAppendedToTheIndexAreAddedKeepingTheSelectedRowAndTheScrollPosition},
    {"APlacementThatCannotBeWrittenIsReportedOnCloseAndAgainOnDestruction",
     APlacementThatCannotBeWrittenIsReportedOnCloseAndAgainOnDestruction},
    {"TheCodePageChosenForAFileIsRememberedAndTheOthersStayAtTheDefault",
     TheCodePageChosenForAFileIsRememberedAndTheOthersStayAtTheDefault},
};

class ViewerScenario : public ::testing::TestWithParam<TViewerScenario> {};

TEST_P(ViewerScenario, Holds) {
  TScenario scenario;
  std::string skipWhy;
  // Declared after the scenario, so the driver is destroyed first, while the folders its viewer
  // writes to still exist.
  const std::unique_ptr<IViewerDriver> driver = scenario.Driver(skipWhy);
  // Without windows, as on a machine with no display, the scenario counts as skipped, not failed.
  if (!driver) GTEST_SKIP() << skipWhy;
  GetParam().Run(scenario, *driver);
}

// Names each test after its scenario instead of its index in the table, as in
// Viewer/ViewerScenario.Holds/AnsweringNoToTheArchiveQuestionChangesNothing.
INSTANTIATE_TEST_SUITE_P(Viewer, ViewerScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<TViewerScenario>& scenario) { return scenario.param.Name; });

}  // namespace
}  // namespace orvel::test
