// The viewer's decisions, against a recording view: what the window is
// told to show and enable, whatever toolkit draws it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "manager/LogViewerLogic.h"
#include "manager/PrintPreviewLogic.h"

#include "common/OrvelJobBytes.h"
#include "common/OrvelJobIndexFormat.h"
#include "platform/CodePage.h"
#include "platform/FilePath.h"
#include "platform/Files.h"
#include "platform/ProgramFile.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

// Runs the viewer's logic over files in temporary directories and compares what reaches a fake
// view, kept in plain fields, with expected values. The view works both ways: it records what it
// is told, and it answers from fields that a test sets beforehand, such as the selection, the
// dialog answers and the scroll position. A click is therefore two steps, first the field and then
// the logic's handler, because the view never calls the logic's handlers itself. No timer runs
// here, so following, background reading and searching move on as tests call Tick. Job rows come
// back through a pointer from view to logic, which must name the logic now driving the view.
class TRecordingViewerView final : public ILogViewerView {
 public:
  void ShowCaption(const std::string& caption) override { Caption = caption; }
  void EnableArchiveButton(bool enabled) override { ArchiveEnabled = enabled; }
  void EnableFindInAllButton(bool enabled) override { FindInAllEnabled = enabled; }
  // Filling the list drops the selection, so the logic has to call SelectEntry again after a
  // refresh to keep a file selected.
  void ShowList(const std::vector<std::string>& names) override {
    Names = names;
    Selected = -1;
  }
  void SelectEntry(int index) override { Selected = index; }
  int SelectedEntry() const override { return Selected; }
  void ShowStatusText(const std::string& text) override { Status = text; }
  // Tests read this count before and after an action: the same number means the pane kept its
  // place, one more means the text was read anew.
  void TextReplaced() override { ++Replaced; }
  void TextChanged() override {}
  void ShowPosition(std::size_t line, std::size_t /*column*/) override { ShownLine = line; }
  std::size_t TopLine() const override { return Top; }
  void ShowTextStatus(const std::string& text) override { TextStatus = text; }
  // Clearing the rows first makes AddJobs build each one again. The count of calls lets a test
  // tell a replaced list from one that grew.
  void ShowJobs(std::size_t count) override {
    // The rows as the list would make them when shown.
    JobRows.clear();
    // An empty list needs no logic. The second view in the code page test relies on this, since
    // its pointer is never set.
    if (count > 0 && !Logic) ADD_FAILURE() << "no logic to make the rows";
    AddJobs(count);
    SelectedJob = -1;
    ++JobListsShown;
  }
  // The count is the new total, not the number to add: with 2 rows and a count of 4, rows 2 and 3
  // are made. Rows already present are not asked for again.
  void AddJobs(std::size_t count) override {
    if (count < JobRows.size()) ADD_FAILURE() << "a list can only grow";
    for (std::size_t i = JobRows.size(); Logic && i < count; ++i) JobRows.push_back(Logic->JobRow(i));
  }
  // Records the row and tells the logic nothing, so a test that acts as the operator must follow
  // it with JobsClick.
  void SelectJob(int index) override { SelectedJob = index; }
  void EnableSaveJob(bool enabled) override { SaveJobEnabled = enabled; }
  void ShowCodePage(int codePage) override { CodePage = codePage; }
  // The type goes in as the dialog's first choice and comes out as SaveType. SaveTo starts out
  // empty, and returning it that way stands for a cancelled dialog.
  std::string AskSaveFileName(const std::string& suggested, const std::vector<std::string>& types,
                              int& type) override {
    Suggested = suggested;
    SaveTypes = types;
    if (type != 0) ADD_FAILURE() << "the dialog offers the job as sent first";
    type = SaveType;
    return SaveTo;
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    // Caption and text are joined so that one comparison checks both; Errors uses the same form.
    Questions.push_back(caption + ": " + text);
    return Answer;
  }
  void ShowErrorMessage(const std::string& text, const std::string& caption) override {
    Errors.push_back(caption + ": " + text);
  }
  void SetTicking(bool on) override { Ticking = on; }
  // An answer set by the test, not a record: Follow asks it to decide whether to scroll along with
  // new text.
  bool ShowsEnd() const override { return AtEnd; }
  void ScrollToEnd() override { ++ScrolledToEnd; }
  void ShowFollow(bool on) override { FollowShown = on; }

  std::string Caption, Status, TextStatus, Suggested, SaveTo;
  bool ArchiveEnabled = false;
  bool FindInAllEnabled = false;
  bool Ticking = false;
  bool AtEnd = false;
  bool FollowShown = false;
  int ScrolledToEnd = 0;
  bool SaveJobEnabled = true;  // as no window would start: the logic must say
  bool Answer = true;
  int SaveType = 0;
  std::vector<std::string> Names, Questions, Errors, SaveTypes;
  int Selected = -1;
  int SelectedJob = -1;
  int JobListsShown = 0;
  int Replaced = 0;
  std::vector<TJobRow> JobRows;
  // Not owned. A test that puts another logic on this view must point this at it, or rows would be
  // made from the wrong logic's jobs.
  const TLogViewerLogic* Logic = nullptr;
  std::size_t ShownLine = 0;
  // The first line on the screen, where a search begins when there is no current match.
  std::size_t Top = 0;
  int CodePage = 0;
};

class LogViewerLogic : public ::testing::Test {
 protected:
  // The two refer to each other: the logic takes the view by reference, and the view gets its
  // pointer here, once both members exist.
  LogViewerLogic() { view.Logic = &logic; }
  void Write(const std::string& name, const std::string& bytes) { WriteAll(dir.File(name), bytes); }
  // Writes bytes over the file's first ones, as an editor saving in place
  // does, a second later than the last write.
  static void WriteOver(const std::string& path, const std::string& bytes) {
    // Read before the write, which changes it. Counting from the old time guarantees a different
    // one even if both writes fall within the same tick of the file system's clock.
    const auto before = std::filesystem::last_write_time(platform::PathOf(path));
    // Opening for reading and writing without truncation keeps the bytes past the new ones:
    // "FIRST" over "first\r\nsecond\r\n" leaves 15 bytes. The temporary stream closes at the end
    // of the statement, so its write cannot disturb the time set next.
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
    std::filesystem::last_write_time(platform::PathOf(path), before + std::chrono::seconds(1));
  }
  // Works on the fixture's own view and logic. The name must be in the list last shown: if it is
  // not, the earlier selection stays and LogsClick acts on that.
  void Click(const std::string& name) {
    for (std::size_t i = 0; i < view.Names.size(); ++i)
      if (view.Names[i] == name) view.Selected = static_cast<int>(i);
    logic.LogsClick();
  }
  // Builds an index line without the trailing record size. The hash is one letter repeated, picked
  // by the start modulo 6, so jobs starting at 0 and 18 both get 'a' and count as duplicates,
  // while 7 gives 'b' and 15 gives 'd'.
  static std::string JobLine(std::size_t start, std::size_t end) {
    return std::to_string(start) + "\t" + std::to_string(end) + "\t" + std::to_string(end - start) +
           "\t2026-12-15T10:42:03.250+01:00\t2026-12-15T10:42:03.900+01:00\t10.0.0.7:1025\tclosed\t" +
           std::string(32, static_cast<char>('a' + start % 6)) + "\r\n";
  }

  // The text pane's lines as shown.
  std::vector<std::string> Pane() const {
    std::vector<std::string> lines;
    const TTextDocument& document = *logic.Document();
    // This is the text decoded in the chosen code page, turned into UTF-8 for comparing.
    // ShownLines gives the undecoded bytes instead.
    for (std::size_t i = 0; i < document.Lines().LineCount(); ++i) lines.push_back(Utf8Of(document.DisplayLine(i).Text));
    return lines;
  }
  std::string File(const std::string& name) const { return dir.File(name); }
  // Ends with the system's path separator, as the program's own directory does.
  std::string ProgramDir() const { return dir.Path().string() + platform::PathSeparators().front(); }
  // The month is that of the fixed clock given to the logic below, so the two must change
  // together.
  std::string MonthFolder() const { return ProgramDir() + "Archive" + platform::PathSeparators().front() + "2026-12"; }

  TempDir dir;
  TempDir settings;
  TRecordingViewerView view;
  // Declared last because its initialisers use the directories and the view above it. Members are
  // destroyed in reverse order, so it also goes before the view it refers to.
  TLogViewerLogic logic{view, ProgramDir(),
                        [] {
                          using namespace std::chrono;
                          // Noon in the middle of the month stays in December 2026 in whatever
                          // time zone the logic turns it into a folder name.
                          return system_clock::time_point(sys_days{2026y / 12 / 15} + hours(12));
                        },
                        settings.File("Manager.INI")};
};

// Case matters to the caption and the buttons but not to the listing: "*.LOG" lists 06000.log and
// still gets the other caption, with both buttons off.
TEST_F(LogViewerLogic, TheMaskDecidesCaptionButtonsAndListedFiles) {
  Write("06000.log", "l");
  Write("06000.mon", "m");
  Write("06000.jobs", "#orvel-jobs\t1\r\n");  // a printout's job index is never listed
  const struct {
    const char* mask;
    const char* caption;
    bool archive;
    bool findInAll;
    std::vector<std::string> listed;
  } cases[] = {{"*.log", "Logs Viewer", true, false, {"06000.log"}},
               {"*.mon", "Printouts Viewer", false, true, {"06000.mon"}},
               {"*.LOG", "Printouts Viewer", false, false, {"06000.log"}},
               {"*.txt", "Printouts Viewer", false, false, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // The same logic is opened again for each case, so a button enabled by one mask has to be
    // switched off by the next.
    logic.Open(c.mask);
    EXPECT_EQ(view.Caption, c.caption);
    EXPECT_EQ(view.ArchiveEnabled, c.archive);
    EXPECT_EQ(view.FindInAllEnabled, c.findInAll);
    EXPECT_EQ(view.Names, c.listed);
    EXPECT_EQ(view.Status, "Count: " + std::to_string(c.listed.size()));
  }
}

TEST_F(LogViewerLogic, ListsPlainVisibleFilesOfTheExtensionAndCountsThem) {
  Write("06001.log", "");
  Write("06000.LOG", "");
  Write("06002.log", "");
  std::filesystem::permissions(File("06002.log"), std::filesystem::perms::owner_read);  // read-only files are listed
  Write("06004.log.bak", "");
  Write("06005.mon", "");
  // A directory whose name fits the mask must not be listed.
  std::filesystem::create_directory(File("06006.log"));
  logic.Open("*.log");
  // The order is by name and not by creation, as 06001.log was written first.
  EXPECT_EQ(view.Names, (std::vector<std::string>{"06000.LOG", "06001.log", "06002.log"}));
  EXPECT_EQ(view.Status, "Count: 3");
  EXPECT_EQ(view.Selected, -1);
  std::filesystem::permissions(File("06002.log"), std::filesystem::perms::owner_all);  // so that it can go
}

TEST_F(LogViewerLogic, ASelectionShowsTheFileUnlessItsNameHoldsABlankAndRefreshFollowsTheFile) {
  Write("06000.log", "first\r\n");
  Write("06000 2024-03-05 07`08`10.log", "archived\r\n");
  logic.Open("*.log");
  Click("06000.log");
  EXPECT_EQ(Pane(), std::vector<std::string>{"first"});
  // The list's selection moves to the archived file while the pane goes on showing the other one.
  Click("06000 2024-03-05 07`08`10.log");
  EXPECT_EQ(Pane(), std::vector<std::string>{"first"});

  // Selects the shown file again, so that the refresh below has a matching selection to restore.
  Click("06000.log");
  // The new content begins with the bytes already shown, so this counts as an append although the
  // whole file is written.
  Write("06000.log", "first\r\nsecond\r\n");
  Write("06001.log", "");
  // Taken after the clicks, so that it measures the refresh alone.
  const int replaced = view.Replaced;
  logic.RefreshClick();
  EXPECT_EQ(view.Names, (std::vector<std::string>{"06000 2024-03-05 07`08`10.log", "06000.log", "06001.log"}));
  EXPECT_EQ(view.Status, "Count: 3");
  // The selection follows the name: a blank sorts before a dot, which puts the archived file at 0
  // and 06000.log at 1.
  EXPECT_EQ(view.Selected, 1);
  EXPECT_EQ(view.Replaced, replaced) << "appended lines keep the pane's place";
  EXPECT_EQ(Pane(), (std::vector<std::string>{"first", "second"}));

  // The selected file went: nothing is selected and the text stays.
  std::filesystem::remove(File("06000.log"));
  logic.RefreshClick();
  if (std::find(view.Names.begin(), view.Names.end(), "06000.log") != view.Names.end()) {
    // Windows without POSIX deletion (and Wine) lists a deleted file until
    // its last handle, the viewer's, is closed.
    GTEST_SKIP() << "a deleted file that is still open stays listed on this system";
  }
  EXPECT_EQ(view.Selected, -1);
  EXPECT_EQ(Pane(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(LogViewerLogic, AFileThatCannotBeOpenedRaisesItsErrorAndTheTextStays) {
  Write("06000.mon", "kept\r\n");
  Write("06001.mon", "gone\r\n");
  logic.Open("*.mon");
  Click("06000.mon");
  // Removed without a refresh, so the name is still in the list and Click can select it.
  std::filesystem::remove(File("06001.mon"));
  try {
    Click("06001.mon");
    // Reached if Click does not throw; without it the test would pass with no error raised.
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    // Compares the beginning alone, because what follows the path is the reason, which differs
    // between systems.
    EXPECT_TRUE(std::string(error.what()).starts_with("Cannot open file \"" + ProgramDir() + "06001.mon\". "))
        << error.what();
  }
  EXPECT_EQ(Pane(), std::vector<std::string>{"kept"});
}

TEST_F(LogViewerLogic, ArchivingAsksFirstThenMovesTheLogsIntoTheMonthFolderAndEmptiesThePane) {
  Write("06000.log", "a");
  Write("06001.log", "b");
  Write("06000.mon", "printout");
  logic.Open("*.log");
  Click("06001.log");

  // The refusal comes first, while there is still something to lose: the pane keeps its text and
  // not even the Archive folder may appear.
  view.Answer = false;
  logic.MoveLogFilesToArchiveClick();
  EXPECT_EQ(view.Questions, std::vector<std::string>{"Confirm: Move all files to archive?"});
  EXPECT_EQ(Pane(), std::vector<std::string>{"b"});
  EXPECT_FALSE(std::filesystem::exists(File("Archive")));

  view.Answer = true;
  logic.MoveLogFilesToArchiveClick();
  std::set<std::string> archived;  // each file's own name, then its bytes
  for (const auto& entry : std::filesystem::directory_iterator(MonthFolder())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.ends_with(".log")) << name;
    // An archived name carries more than the original, so its first five characters are compared.
    // The set makes the order in which the directory is read irrelevant.
    archived.insert(name.substr(0, 5) + " " + ReadAll(entry.path().string()));
  }
  EXPECT_EQ(archived, (std::set<std::string>{"06000 a", "06001 b"}));
  EXPECT_TRUE(Pane().empty());
  EXPECT_TRUE(view.Names.empty());
  EXPECT_EQ(view.Status, "Count: 0");
  // The other extension in the same directory must stay where it is.
  EXPECT_TRUE(std::filesystem::exists(File("06000.mon")));
  EXPECT_TRUE(view.Errors.empty());
}

TEST_F(LogViewerLogic, AMonthFolderThatCannotBeCreatedIsReportedAndNothingElseHappens) {
  Write("06000.log", "event\r\n");
  // A plain file with the folder's name makes creating the month folder below it fail on any
  // system, with no permissions to set.
  Write("Archive", "a file where the folder should be");
  logic.Open("*.log");
  Click("06000.log");
  // The view answers yes by default, so the logic gets past its question and reaches the failure.
  logic.MoveLogFilesToArchiveClick();
  EXPECT_EQ(view.Errors,
            std::vector<std::string>{"Can not create DstDirectory: Can not create directory:\r\n" + MonthFolder()});
  EXPECT_EQ(Pane(), std::vector<std::string>{"event"});
  EXPECT_EQ(view.Names, std::vector<std::string>{"06000.log"});
}

TEST_F(LogViewerLogic, SearchGoesOnFromTheCurrentMatchWrapsAroundAndSaysWhenNothingIsFound) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += i % 100 == 50 ? "INVOICE Za\xBF\xF3\xB3\xE6 " + std::to_string(i) + "\r\n" : "line\r\n";
  Write("06000.mon", text);
  logic.Open("*.mon");
  Click("06000.mon");
  const TTextDocument& document = *logic.Document();
  // Gives the line of the match after a search, or SIZE_MAX when there is none, so that one column
  // of the table can hold both outcomes.
  const auto find = [&](const std::u16string& needle, bool matchCase, bool backward) {
    logic.Find(needle, matchCase, backward);
    return document.CurrentMatch() ? document.Lines().LineOf(document.CurrentMatch()->Offset) : SIZE_MAX;
  };
  const struct {
    std::u16string needle;
    bool matchCase;
    bool backward;
    std::size_t line;
    const char* status;
  } steps[] = {
      {u"zażółć", false, false, 50, ""},
      {u"zażółć", false, false, 150, ""},
      {u"zażółć", false, false, 250, ""},
      {u"zażółć", false, false, 50, "Continued from the top"},
      {u"zażółć", false, true, 250, "Continued from the end"},
      {u"zażółć", false, true, 150, ""},
      {u"zażółć", true, false, SIZE_MAX, "\"zażółć\" not found"},
      {u"Zażółć", true, false, 50, ""},  // no current match: from the top of the screen
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(Utf8Of(step.needle) + (step.backward ? " backward" : "") + (step.matchCase ? " case" : ""));
    EXPECT_EQ(find(step.needle, step.matchCase, step.backward), step.line);
    EXPECT_EQ(view.TextStatus, step.status);
    // After a failed search no line is expected to be shown, so the position is not compared.
    if (step.line != SIZE_MAX) {
      EXPECT_EQ(view.ShownLine, step.line);
    }
  }
  EXPECT_EQ(document.CurrentMatch()->Length, 6u);
  // The mark runs from column 8, just after "INVOICE " with its blank, to 14, the end of the six
  // letters. It must come last among the line's marks.
  EXPECT_EQ(document.DisplayLine(50).Marks.back(), (TMark{8, 14, TMarkKind::CurrentMatch}));

  // Without a current match the search starts at the top of the screen.
  logic.Find(u"", false, false);
  EXPECT_FALSE(document.CurrentMatch());
  view.Top = 100;
  EXPECT_EQ(find(u"invoice", false, false), 150u);
}

TEST_F(LogViewerLogic, TheCodePageChosenForAFileIsRememberedAndTheOthersStayAtTheDefault) {
  Write("06000.mon", "\xA5\x88 \xB1\xB3\r\n");  // "ął" in code page 852, then in ISO-8859-2
  Write("06001.mon", "\xB9\xB3\r\n");            // "ął" in code page 1250
  logic.Open("*.mon");
  Click("06000.mon");
  EXPECT_EQ(view.CodePage, platform::kDefaultCodePage);
  logic.SetCodePage(852);
  // The last two bytes are letters in ISO-8859-2 but box-drawing characters in code page 852,
  // which shows that the chosen page was applied.
  EXPECT_EQ(Pane(), std::vector<std::string>{"ął ▒│"});
  logic.Find(u"ĄŁ", false, false);
  // The upper-case needle finds the lower-case letters, so case is folded on text decoded in the
  // chosen page. The range counts bytes of the file.
  EXPECT_EQ(logic.Document()->CurrentMatch(), (TByteRange{0, 2}));
  // A second choice for the same file: the settings must hold this one and not 852.
  logic.SetCodePage(28592);

  // The first logic is still alive when the second reads the settings, so the choice has to be
  // written when it is made and not on closing.
  TRecordingViewerView again;
  TLogViewerLogic reopened(again, ProgramDir(), std::chrono::system_clock::now,
                           settings.File("Manager.INI"));
  reopened.Open("*.mon");
  // Set by hand because Click acts on the fixture's view, not on this one.
  again.Selected = 0;
  reopened.LogsClick();
  EXPECT_EQ(again.CodePage, 28592);
  again.Selected = 1;
  reopened.LogsClick();
  EXPECT_EQ(again.CodePage, platform::kDefaultCodePage);
  EXPECT_NE(ReadAll(settings.File("Manager.INI")).find("[CodePages]\n06000.mon=28592\n"), std::string::npos);
}

TEST_F(LogViewerLogic, APrintoutsIndexFillsTheJobListAnIndexThatDoesNotFitIsIgnoredAndEventLogsShowNone) {
  Write("06003.mon", "first\r\nsecond\r\n");
  // The printout has 7 + 8 = 15 bytes, which the two jobs cover exactly.
  Write("06003.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 7) + JobLine(7, 15));
  Write("06003.log", "event\r\n");
  Write("06004.mon", "x\r\n");
  // The job claims 7 bytes of a printout that has 3.
  Write("06004.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 7));
  logic.Open("*.mon");
  Click("06003.mon");
  ASSERT_EQ(view.JobRows.size(), 2u);
  EXPECT_EQ(view.JobRows[1].Time, "2026-12-15 10:42:03");
  EXPECT_EQ(view.JobRows[1].Size, "8");
  EXPECT_EQ(view.TextStatus, "");
  // Rows count from 0, while the numbers shown to the operator count from 1.
  logic.JobsClick(1);
  // Its times as the list shows them.
  EXPECT_EQ(view.TextStatus, "Job 2: 2026-12-15 10:42:03 to 2026-12-15 10:42:03, bytes 7 to 15 of the printout");

  Click("06004.mon");
  EXPECT_TRUE(view.JobRows.empty());
  EXPECT_EQ(view.TextStatus, "Job index 06004.jobs ignored: job 1 does not fit the printout");
  EXPECT_EQ(Pane(), std::vector<std::string>{"x"});

  logic.Open("*.log");
  // An index with the same stem lies beside this log, and it must not be used for an event log.
  Click("06003.log");
  EXPECT_TRUE(view.JobRows.empty());
  EXPECT_EQ(view.TextStatus, "");
}

TEST_F(LogViewerLogic, SaveJobIsEnabledExactlyWhileAJobIsSelected) {
  Write("06003.mon", "first\r\nsecond\r\n");
  Write("06003.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 7) + JobLine(7, 15));
  Write("06004.mon", "no index\r\n");
  logic.Open("*.mon");
  Click("06003.mon");
  EXPECT_EQ(view.JobRows.size(), 2u);
  // Opening a printout lists its jobs but selects none.
  EXPECT_FALSE(view.SaveJobEnabled);

  view.SelectJob(1);  // as the operator's click does
  logic.JobsClick(1);
  EXPECT_TRUE(view.SaveJobEnabled);
  // Job 2 starts at byte 7, which is the start of the second line.
  EXPECT_EQ(view.ShownLine, 1u);
  logic.SaveJobClick();  // cancelled
  EXPECT_EQ(view.Suggested, "06003 job 2.prn");
  view.SaveTo = settings.File("saved.prn");
  // Chooses the second type, the job as recorded; this index line keeps no record from which the
  // sent bytes could be restored.
  view.SaveType = 1;
  logic.SaveJobClick();
  EXPECT_EQ(ReadAll(view.SaveTo), "second\r\n");
  EXPECT_EQ(view.TextStatus, "Job 2 saved as recorded to " + view.SaveTo);

  logic.RefreshClick();  // the same file keeps its job
  EXPECT_EQ(view.SelectedJob, 1);
  EXPECT_TRUE(view.SaveJobEnabled);
  // A row of -1 tells the logic that no job is selected.
  logic.JobsClick(-1);
  EXPECT_FALSE(view.SaveJobEnabled);
  logic.JobsClick(1);
  // A list that tells each row's change: moving to job 1 unmarks job 2 first.
  const struct {
    int Row;
    bool Marked;
    int Shown;
  } changes[] = {{0, false, 1}, {0, true, 0}, {1, false, 0}, {0, false, -1}, {-1, true, -1}, {1, true, 1}};
  // Unmarking counts only for the job now shown. From job 2 (row 1): unmarking row 0 changes
  // nothing, marking row 0 shows it, the late unmarking of row 1 is ignored, unmarking row 0
  // leaves none, marking -1 is ignored and marking row 1 shows it again.
  for (const auto& change : changes) {
    logic.JobMarkChanged(change.Row, change.Marked);
    EXPECT_EQ(logic.SelectedJob(), change.Shown) << change.Row << change.Marked;
  }
  Click("06004.mon");  // another printout starts with none
  EXPECT_TRUE(view.JobRows.empty());
  EXPECT_FALSE(view.SaveJobEnabled);
}

// A job's line of the current version: its record of added line ends is
// the recordSize bytes before it.
std::string JobLineWithRecord(std::size_t start, std::size_t end, std::size_t received, const std::string& hash,
                              std::size_t recordSize) {
  // The received count is passed in and not derived, since added line ends make the recorded range
  // longer than what was sent.
  return std::to_string(start) + "\t" + std::to_string(end) + "\t" + std::to_string(received) +
         "\t2026-12-15T10:42:03.250+01:00\t2026-12-15T10:42:03.900+01:00\t10.0.0.7:1025\tclosed\t" + hash + "\t" +
         std::to_string(recordSize) + "\r\n";
}

TEST_F(LogViewerLogic, SaveJobGivesBackTheBytesAsSentOrSaysWhyItCannot) {
  // "one\n", "tw" and "o" as the service records them, then a job of an
  // older index, without a record.
  TLineEndRecordWriter writer;
  // Each chunk gives a number of sent bytes and whether a line end was added after them. The 4 + 2
  // + 1 = 7 bytes sent become 5 + 4 + 3 = 12 recorded ones.
  writer.Chunk(4, false);
  writer.Chunk(2, true);
  writer.Chunk(1, true);
  // The line break is part of the record's size, because the job line finds the record by counting
  // that many bytes back from itself.
  const std::string record = writer.TakeLastLine() + "\r\n";
  const std::string sent = "one\ntwo";
  // Runs the sent text through the code that checks it later, with no output and an empty record,
  // to get the hash in the form the index holds.
  const std::string hash =
      UndoLineEnds([&sent, done = false](char* buffer, std::size_t) mutable {
        // The first call hands over the whole text and later ones report the end of input. The
        // buffer's size is not looked at, which relies on it holding at least these 7 bytes.
        if (std::exchange(done, true)) return std::size_t{0};
        std::copy(sent.begin(), sent.end(), buffer);
        return sent.size();
      }, nullptr, {}).Hash;
  Write("06003.mon", "one\r\ntw\r\no\r\nfirst\r\n");
  // The first job covers the 12 recorded bytes but states 7 received. The second covers the 7
  // bytes of "first\r\n" and has no record.
  Write("06003.jobs", std::string(kJobIndexHeader) + "\r\n" + record + JobLineWithRecord(0, 12, 7, hash, record.size()) +
                          JobLine(12, 19));
  logic.Open("*.mon");
  Click("06003.mon");
  ASSERT_EQ(view.JobRows.size(), 2u);
  EXPECT_EQ(view.JobRows[0].AsSent, "yes");
  EXPECT_EQ(view.JobRows[1].AsSent, "no");

  view.SelectJob(0);
  logic.JobsClick(0);
  view.SaveTo = settings.File("saved.prn");
  logic.SaveJobClick();
  EXPECT_EQ(view.SaveTypes, (std::vector<std::string>{"Job as sent", "Job as recorded"}));
  EXPECT_EQ(ReadAll(view.SaveTo), sent);
  EXPECT_EQ(view.TextStatus, "Job 1 saved as sent to " + view.SaveTo);
  // With a record and a matching hash the job is saved without asking.
  EXPECT_TRUE(view.Questions.empty());

  view.SelectJob(1);
  logic.JobsClick(1);
  // No means saving as recorded, not giving up; the same save is repeated below with yes.
  view.Answer = false;
  logic.SaveJobClick();
  EXPECT_EQ(ReadAll(view.SaveTo), "first\r\n");
  ASSERT_EQ(view.Questions.size(), 1u);
  EXPECT_EQ(view.Questions[0],
            "Save job as: Job 2 cannot be saved as it was sent: the job index keeps no record of its added line "
            "ends.\n\nSave it with every CR LF taken as an LF? No saves it as recorded.");
  EXPECT_EQ(view.TextStatus, "Job 2 saved as recorded to " + view.SaveTo);
  view.Answer = true;
  logic.SaveJobClick();
  EXPECT_EQ(ReadAll(view.SaveTo), "first\n");
  EXPECT_EQ(view.TextStatus, "Job 2 saved with every CR LF taken as an LF to " + view.SaveTo);

  // The printout edited by hand: its first job is no longer what was sent.
  Write("06003.mon", "onE\r\ntw\r\no\r\nfirst\r\n");
  view.SelectJob(0);
  logic.JobsClick(0);
  view.Answer = false;
  logic.SaveJobClick();
  EXPECT_EQ(ReadAll(view.SaveTo), "onE\r\ntw\r\no\r\n");
  EXPECT_NE(view.Questions.back().find("the hash of its bytes as sent is not the job index's"), std::string::npos)
      << view.Questions.back();
}

// The shown file's lines, as the pane would read them.
std::vector<std::string> ShownLines(const TLogViewerLogic& logic) {
  const TTextLines& lines = logic.Document()->Lines();
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    // The span leaves out the line end. Reading it whole is fine for small files, but the
    // five-gigabyte test must not use this helper because of its enormous middle line.
    const TLineSpan span = lines.Span(i);
    shown.push_back(lines.Read(span.Start, static_cast<std::size_t>(span.Length)));
  }
  return shown;
}

// Tick says whether more ticks are wanted, so this also waits for a search to end. It would not
// return with Follow on, as ticks are then wanted all the time.
void TickUntilIndexed(TLogViewerLogic& logic) {
  while (logic.Tick()) std::this_thread::sleep_for(std::chrono::milliseconds(kViewerTickMilliseconds));
}

TEST_F(LogViewerLogic, RefreshReadsOnlyWhatWasAppendedAndKeepsThePlaceAndTheJob) {
  // The file ends in the middle of a line, so the appended bytes must lengthen that line and not
  // start a new one.
  Write("06003.mon", "first\r\nsecond");
  Write("06003.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 7));
  logic.Open("*.mon");
  Click("06003.mon");
  view.SelectJob(0);  // as the operator's click does
  logic.JobsClick(0);
  const int replaced = view.Replaced;
  {
    // The block closes the stream, so the bytes are in the file before the refresh looks.
    std::ofstream out(dir.File("06003.mon"), std::ios::binary | std::ios::app);
    out << " line\r\nthird\r\n";
  }
  logic.RefreshClick();
  EXPECT_EQ(ShownLines(logic), (std::vector<std::string>{"first", "second line", "third"}));
  EXPECT_EQ(view.Replaced, replaced) << "the pane keeps its place";
  EXPECT_EQ(view.SelectedJob, 0);
}

TEST_F(LogViewerLogic, AFileEmptiedOrReplacedWhileShownIsReadAnew) {
  const struct {
    const char* what;
    std::function<void(const TempDir&)> change;
    std::vector<std::string> shown;
  } cases[] = {
      {"emptied and written again", [](const TempDir& d) { WriteAll(d.File("06003.mon"), "new\r\n"); }, {"new"}},
      // The same file, no smaller than before: what was shown is no longer
      // at its end.
      {"emptied and written again, longer",
       [](const TempDir& d) { WriteAll(d.File("06003.mon"), "a new version, longer\r\n"); },
       {"a new version, longer"}},
      {"moved away and written anew, longer",
       [](const TempDir& d) {
         // The path now leads to a different file, while the one the viewer had shown lives on
         // under its new name.
         platform::RenameReplacing(d.File("06003.mon"), d.File("06003.old"));
         WriteAll(d.File("06003.mon"), "another first\r\nanother second\r\nand third\r\n");
       },
       {"another first", "another second", "and third"}},
      // The same size and the same last bytes, but written since.
      {"written over in place", [](const TempDir& d) { WriteOver(d.File("06003.mon"), "FIRST"); },
       {"FIRST", "second"}},
  };
  // Refresh and Follow must notice the same changes, so each case runs both ways.
  for (const bool following : {false, true})
    for (const auto& c : cases) {
      // Restores the starting content, which the case before has changed.
      Write("06003.mon", "first\r\nsecond\r\n");
      logic.Open("*.mon");
      Click("06003.mon");
      logic.SetFollow(following);
      const int replaced = view.Replaced;
      c.change(dir);
      // Ticks as many times as one second of the timer would, without waiting; that is enough for
      // Follow to look at the file.
      if (following)
        for (int tick = 0; tick < 1000 / kViewerTickMilliseconds; ++tick) logic.Tick();
      else
        logic.RefreshClick();
      EXPECT_EQ(ShownLines(logic), c.shown) << c.what << (following ? " (Follow)" : " (Refresh)");
      // Exactly one more: the many ticks of the Follow run must not read the same change twice.
      EXPECT_EQ(view.Replaced, replaced + 1) << c.what;
      // Switched off so that the next case opens its file without following.
      logic.SetFollow(false);
    }
}

// An index written over in place is read anew, however its size compares;
// one ignored is looked at again once the printout has grown.
TEST_F(LogViewerLogic, AnIndexWrittenOverIsReadAnewAndAnIgnoredOneIsCheckedAgainWhenThePrintoutGrows) {
  Write("06003.mon", "first\r\nsecond\r\n");
  const std::string header = "#orvel-jobs\t1\r\n";
  Write("06003.jobs", header + JobLine(0, 7) + JobLine(7, 15));
  logic.Open("*.mon");
  Click("06003.mon");
  ASSERT_EQ(view.JobRows.size(), 2u);
  // Changes a single digit of the first job's peer, so neither the size nor the end of the index
  // shows the change; the write time does.
  std::string otherPeer = JobLine(0, 7);
  otherPeer.replace(otherPeer.find("10.0.0.7"), 8, "10.0.0.8");
  WriteOver(File("06003.jobs"), header + otherPeer);  // the same size and last bytes
  logic.RefreshClick();
  ASSERT_EQ(view.JobRows.size(), 2u);
  EXPECT_EQ(view.JobRows[0].Peer.substr(0, 8), "10.0.0.8");
  // Now the index also grows, but its earlier lines differ, so taking it for an append would keep
  // stale rows.
  WriteOver(File("06003.jobs"), header + JobLine(0, 5) + JobLine(5, 10) + JobLine(10, 15));
  logic.RefreshClick();
  ASSERT_EQ(view.JobRows.size(), 3u);
  EXPECT_EQ(view.JobRows[0].Size, "5");

  // The second job ends at 22 while the printout has 15 bytes, so the whole index is ignored for
  // now.
  Write("06003.jobs", header + JobLine(0, 15) + JobLine(15, 22));
  logic.RefreshClick();
  EXPECT_TRUE(view.JobRows.empty());
  EXPECT_EQ(view.TextStatus, "Job index 06003.jobs ignored: job 2 does not fit the printout");
  // Adds the 7 missing bytes, 15 + 7 = 22. The index itself is untouched, so the printout's growth
  // must be what leads to the new check.
  std::ofstream(File("06003.mon"), std::ios::binary | std::ios::app) << "third\r\n";
  logic.RefreshClick();
  EXPECT_EQ(view.JobRows.size(), 2u);
  EXPECT_EQ(view.TextStatus, "");
}

TEST_F(LogViewerLogic, ALargeFileShowsAtOnceAndIsIndexedInTheBackgroundWithProgress) {
  std::string text;
  for (int i = 0; text.size() < (9u << 20); ++i) text += "line " + std::to_string(i) + "\r\n" + std::string(60, '-') + "\r\n";
  text += "the last line";
  Write("06003.mon", text);
  logic.Open("*.mon");
  Click("06003.mon");
  // Kept for comparison: the count has to rise once the rest has been indexed.
  const std::size_t atOnce = logic.Document()->Lines().LineCount();
  EXPECT_GT(atOnce, 1000u);
  ASSERT_TRUE(logic.Indexing());
  EXPECT_TRUE(view.Ticking);
  EXPECT_NE(view.TextStatus.find("Reading lines: "), std::string::npos) << view.TextStatus;

  logic.Find(u"the last", false, false);  // only what is indexed so far is searched
  TickUntilIndexed(logic);
  EXPECT_FALSE(view.Ticking);
  const std::vector<std::string> shown = ShownLines(logic);
  ASSERT_GT(shown.size(), atOnce);
  EXPECT_EQ(shown[2468], "line 1234");
  EXPECT_EQ(shown.back(), "the last line");
  logic.Find(u"the last", false, false);
  // The last line has no line end and must still be indexed and found.
  EXPECT_EQ(view.ShownLine, shown.size() - 1);
  EXPECT_EQ(view.TextStatus, "");
}

TEST_F(LogViewerLogic, ASparseFileOfFiveGigabytesShowsItsLastLinesAt64BitOffsets) {
  // Above 4 GiB, so an offset cut to 32 bits would give wrong lines.
  constexpr std::uint64_t kSize = 5ull << 30;
  const std::string tail = "\r\nthe end\r\n";
  Write("06003.mon", "head\r\n");
  // Enlarging fills with zero bytes, which form one huge middle line, without writing gigabytes
  // where the file system supports sparse files. The 11 bytes of the tail then bring the size to
  // exactly kSize.
  std::filesystem::resize_file(dir.File("06003.mon"), kSize - tail.size());
  {
    std::ofstream out(dir.File("06003.mon"), std::ios::binary | std::ios::app);
    out << tail;
  }
  logic.Open("*.mon");
  Click("06003.mon");
  TickUntilIndexed(logic);
  const TTextLines& lines = logic.Document()->Lines();
  ASSERT_EQ(lines.LineCount(), 3u);
  EXPECT_EQ(lines.Read(lines.Span(2).Start, static_cast<std::size_t>(lines.Span(2).Length)), "the end");
  // "the end" and its line break take 9 bytes, so the line starts that far before the end of the
  // file.
  EXPECT_EQ(lines.LineStart(2), kSize - 9);
  EXPECT_EQ(lines.LineOf(kSize - 3), 2u);
  // The middle line is what remains without the tail and the 6 bytes of "head\r\n".
  EXPECT_EQ(lines.LongestLine(), kSize - tail.size() - 6);
}

TEST_F(LogViewerLogic, JobLinesWithOversizedFieldsAreSkippedAndAnIndexLongerThanThePrintoutIsIgnored) {
  // Only the address is replaced, so the port still follows and the peer field has 65 + 5 = 70
  // characters.
  const std::string oversizedPeer = JobLine(7, 15).replace(JobLine(7, 15).find("10.0.0.7"), 8, std::string(65, '9'));
  // A line of 2 MiB, which also makes the index large enough to be read in the background.
  const std::string hugeLine = "7\t15\t8\t" + std::string(2 << 20, 'x') + "\r\n";
  const struct {
    const char* what;
    std::string index;
    std::size_t rows;
    std::string status;
  } cases[] = {
      {"longer than the printout", "#orvel-jobs\t1\r\n" + JobLine(0, 7) + JobLine(7, 15) + JobLine(15, 99), 0,
       "Job index 06003.jobs ignored: job 3 does not fit the printout"},
      {"oversized fields", "#orvel-jobs\t1\r\n" + JobLine(0, 7) + oversizedPeer + hugeLine, 1,
       "Job index 06003.jobs: 2 lines skipped"},
  };
  Write("06002.mon", "another");
  for (const auto& c : cases) {
    Write("06003.mon", "first\r\nsecond\r\n");
    Write("06003.jobs", c.index);
    logic.Open("*.mon");
    // Files rewritten in place while shown would look appended to: each
    // case is shown afresh.
    Click("06002.mon");
    Click("06003.mon");
    // An index of more than a megabyte is read in the background.
    EXPECT_EQ(logic.ReadingJobs(), c.index.size() > (1u << 20)) << c.what;
    if (logic.ReadingJobs()) {
      EXPECT_NE(view.TextStatus.find("Reading jobs: "), std::string::npos) << view.TextStatus;
    }
    // The pause gives the worker time, and Tick takes over what it has read.
    while (logic.ReadingJobs()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      logic.Tick();
    }
    EXPECT_EQ(view.JobRows.size(), c.rows) << c.what;
    EXPECT_EQ(view.TextStatus, c.status) << c.what;
  }
  // Looks at the index of the last case, so the case that leaves one row must stay last in the
  // table.
  EXPECT_EQ(logic.JobRow(0).Peer, "10.0.0.7:1025");  // the row left, made when asked for
}

// The service appends jobs as they end, a line possibly in two writes.
TEST_F(LogViewerLogic, FollowAddsAppendedJobsKeepingTheSelectedOneAndReadsAReplacedIndexAnew) {
  const auto append = [this](const std::string& name, const std::string& bytes) {
    std::ofstream(File(name), std::ios::binary | std::ios::app) << bytes;
  };
  // One second's worth of ticks without waiting, enough for Follow to check both files.
  const auto follow = [this] {
    for (int tick = 0; tick < 1000 / kViewerTickMilliseconds; ++tick) logic.Tick();
  };
  Write("06003.mon", "first\r\nsecond\r\n");
  Write("06003.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 7) + JobLine(7, 15));
  logic.Open("*.mon");
  Click("06003.mon");
  logic.JobsClick(1);
  view.SelectJob(1);
  logic.SetFollow(true);
  // Later comparisons with this count tell whether the rows were replaced or added to.
  const int listsShown = view.JobListsShown;

  const std::string split = JobLine(15, 18);
  // The printout grows before its index, so the new jobs fit when they are read: "3\r\n" is bytes
  // 15 to 18 and "fourth\r\n" is 18 to 26.
  append("06003.mon", "3\r\nfourth\r\n");
  // A line that cannot be read, then the first 20 characters of a job's line. The beginning has to
  // be kept until the rest arrives.
  append("06003.jobs", "garbage\r\n" + split.substr(0, 20));
  follow();
  EXPECT_EQ(view.JobRows.size(), 2u) << "half a line is no job yet";
  append("06003.jobs", split.substr(20) + JobLine(18, 26));
  follow();
  ASSERT_EQ(view.JobRows.size(), 4u);
  EXPECT_EQ(view.JobListsShown, listsShown) << "the list grew without being replaced";
  EXPECT_EQ(view.SelectedJob, 1);
  EXPECT_EQ(logic.SelectedJob(), 1);
  EXPECT_TRUE(view.SaveJobEnabled);
  EXPECT_EQ(view.JobRows[2].Size, "3");
  // Starts 0 and 18 give the same hash in JobLine. The first job was read long before, so appended
  // jobs must be compared with earlier ones too.
  EXPECT_EQ(view.JobRows[3].Duplicate, "= 1") << "the same bytes as the first job, read before";
  EXPECT_EQ(view.TextStatus.substr(0, 7), "Job 2: ");

  // Emptied and written again: smaller, so read anew.
  Write("06003.jobs", "#orvel-jobs\t1\r\n" + JobLine(7, 15));
  follow();
  ASSERT_EQ(view.JobRows.size(), 1u);
  EXPECT_EQ(view.JobListsShown, listsShown + 1);
  // The new index has a single job, so nothing of the old one's hashes may be left over.
  EXPECT_EQ(view.JobRows[0].Duplicate, "");
  EXPECT_EQ(logic.JobRow(0).Size, "8");

  view.SelectJob(0);  // as the operator's click does
  logic.JobsClick(0);
  // The end, 99, lies past the 26 bytes of the printout, and one such job takes back the whole
  // list.
  append("06003.jobs", JobLine(15, 99));
  follow();
  EXPECT_TRUE(view.JobRows.empty()) << "an appended job past the printout's end";
  EXPECT_EQ(view.TextStatus, "Job index 06003.jobs ignored: job 2 does not fit the printout");
  EXPECT_FALSE(view.SaveJobEnabled);
  EXPECT_EQ(logic.SelectedJob(), -1);
}

TEST_F(LogViewerLogic, FollowShowsAppendedBytesStaysAtTheEndAndListsNewFilesAndIsRemembered) {
  const std::string settingsFile = dir.File("viewer.INI");
  // A logic of its own, so that a second one can later read the same settings file. It takes over
  // the fixture's view, hence the new pointer below.
  TLogViewerLogic following(view, dir.Path().string() + "/", std::chrono::system_clock::now, settingsFile);
  view.Logic = &following;
  Write("06003.mon", "first\r\n");
  following.Open("*.mon");
  EXPECT_FALSE(view.FollowShown) << "off by default";
  view.Selected = 0;
  following.LogsClick();
  following.SetFollow(true);
  EXPECT_TRUE(view.Ticking);

  // The pane is said to show its end, so appended text must scroll it along.
  view.AtEnd = true;
  {
    std::ofstream out(dir.File("06003.mon"), std::ios::binary | std::ios::app);
    out << "second\r\n";
  }
  Write("06004.mon", "another\r\n");
  const int replaced = view.Replaced;
  // While Follow is on, each tick asks for another, even with nothing left to read.
  for (int tick = 0; tick < 1000 / kViewerTickMilliseconds; ++tick) EXPECT_TRUE(following.Tick());
  EXPECT_EQ(ShownLines(following), (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(view.Names.size(), 2u);
  ASSERT_GE(view.Selected, 0);
  // Compared by name, because a newly listed file may move the selected one to another index.
  EXPECT_EQ(view.Names[static_cast<std::size_t>(view.Selected)], "06003.mon");
  EXPECT_EQ(view.Replaced, replaced);
  EXPECT_GT(view.ScrolledToEnd, 0);

  Write("06003.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 6));  // the job list follows its index alone
  // The printout did not change, so the index appearing must be noticed by itself.
  for (int tick = 0; tick < 1000 / kViewerTickMilliseconds; ++tick) following.Tick();
  EXPECT_EQ(view.JobRows.size(), 1u);

  // Uses the same settings file, from which it has to learn that Follow was on.
  TLogViewerLogic reopened(view, dir.Path().string() + "/", std::chrono::system_clock::now, settingsFile);
  view.Logic = &reopened;
  reopened.Open("*.mon");
  EXPECT_TRUE(view.FollowShown);
  reopened.SetFollow(false);
  // With Follow off and nothing being read, no more ticks are wanted and the timer may stop.
  EXPECT_FALSE(reopened.Tick());
  EXPECT_FALSE(view.Ticking);
}

TEST_F(LogViewerLogic, ALargeFileIsSearchedInTheBackgroundWithProgressAndEscStopsIt) {
  // Adds lines up to 17 MiB, enough for the search to be still running when Find returns.
  std::string text;
  while (text.size() < (17u << 20)) text += "an ordinary line of a long printout\r\n";
  Write("06003.mon", text + "the needle\r\n");
  logic.Open("*.mon");
  Click("06003.mon");
  // Indexing has to finish first, because a search covers just the lines indexed so far and the
  // needle is on the last one.
  TickUntilIndexed(logic);

  logic.Find(u"NEEDLE", false, false);
  ASSERT_TRUE(logic.Searching());
  EXPECT_NE(view.TextStatus.find("Searching: "), std::string::npos) << view.TextStatus;
  // Tick goes on returning true while a search runs, so the same helper waits for it.
  TickUntilIndexed(logic);
  EXPECT_EQ(view.ShownLine, logic.Document()->Lines().LineCount() - 1);
  EXPECT_EQ(view.TextStatus, "");

  // The text does not occur, so the search cannot end early with a match before it is cancelled.
  logic.Find(u"absent", false, true);
  ASSERT_TRUE(logic.CancelSearch());
  EXPECT_FALSE(logic.Searching());
  EXPECT_EQ(view.TextStatus, "Search stopped");
  EXPECT_FALSE(logic.CancelSearch()) << "Esc without a search closes the window";
}

TEST_F(LogViewerLogic, PreviewShowsTheSelectedJobOrAPrintoutWithoutJobsWhole) {
  Write("06010.mon", "one\r\ntwo\r\n");
  Write("06010.jobs", std::string(kJobIndexHeader) + "\r\n" + JobLine(0, 5) + JobLine(5, 10));
  Write("06011.mon", "whole\r\n");
  Write("06012.log", "event\r\n");
  const std::string directory = ProgramDir();
  logic.Open("*.mon");
  EXPECT_FALSE(PreviewSubjectOf(logic, directory));  // nothing shown
  Click("06010.mon");
  // With jobs listed but none selected there is nothing to preview; the whole printout is not
  // offered in their place.
  EXPECT_FALSE(PreviewSubjectOf(logic, directory));  // no job selected
  view.SelectJob(1);
  logic.JobsClick(1);
  auto subject = PreviewSubjectOf(logic, directory);
  ASSERT_TRUE(subject && subject->Job);
  EXPECT_EQ(subject->Printout, "06010.mon");
  EXPECT_EQ(subject->JobNumber, 2);
  EXPECT_EQ(subject->Job->Start, 5u);
  Click("06011.mon");
  subject = PreviewSubjectOf(logic, directory);
  ASSERT_TRUE(subject);
  // No job means the printout as a whole, which is how one without an index is previewed.
  EXPECT_FALSE(subject->Job);
  EXPECT_EQ(subject->Directory + subject->Printout, directory + "06011.mon");
  logic.Open("*.log");
  Click("06012.log");
  EXPECT_FALSE(PreviewSubjectOf(logic, directory));
}

// A job index of more than a megabyte: its first rows show at once and the
// rest as a worker reads them.
class LargeJobIndex : public LogViewerLogic {
 protected:
  // An index line takes about 129 bytes, so this many make roughly 2.5 MB, above the size read at
  // once.
  static constexpr std::size_t kJobs = 20000;
  // Jobs of two bytes each; from job lastFitting on they end past the
  // printout.
  void WriteLarge(const std::string& stem, std::size_t lastFitting = kJobs) {
    std::string printout;
    std::string index = "#orvel-jobs\t1\r\n";
    for (std::size_t job = 0; job < kJobs; ++job) {
      printout += "a\n";
      // The printout is 2 * kJobs = 40000 bytes long, so an end of 80000 cannot fit.
      const std::size_t end = job < lastFitting ? 2 * job + 2 : 4 * kJobs;
      index += JobLine(2 * job, end);
    }
    // A fatal failure in a helper leaves the helper alone; the test that called it goes on.
    ASSERT_GT(index.size(), 2u << 20);
    Write(stem + ".mon", printout);
    Write(stem + ".jobs", index);
  }
  void TickUntilRead() {
    while (logic.ReadingJobs()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      logic.Tick();
    }
  }
};

TEST_F(LargeJobIndex, ShowsTheFirstRowsAtOnceGrowsTheListAsReadAndKeepsTheSelection) {
  WriteLarge("06003");
  logic.Open("*.mon");
  Click("06003.mon");
  ASSERT_TRUE(logic.ReadingJobs());
  const std::size_t first = view.JobRows.size();
  EXPECT_GT(first, 100u);
  // Together with the check above: some rows are there at once, but not all of them, or the rest
  // of the test would show nothing.
  EXPECT_LT(first, kJobs);
  EXPECT_NE(view.TextStatus.find("Reading jobs: "), std::string::npos) << view.TextStatus;
  EXPECT_NE(view.TextStatus.find(" jobs)"), std::string::npos) << view.TextStatus;
  const int listsShown = view.JobListsShown;
  // Row 5 is among the first ones, so it can be selected while later rows are still being read.
  view.SelectJob(5);
  logic.JobsClick(5);
  // A refresh that began again would replace the list, which the count taken above would show.
  logic.RefreshClick();  // nothing changed: the reading goes on
  EXPECT_TRUE(logic.ReadingJobs());
  TickUntilRead();
  ASSERT_EQ(view.JobRows.size(), kJobs);
  EXPECT_EQ(view.JobListsShown, listsShown) << "the list only grew";
  EXPECT_EQ(view.JobRows[kJobs - 1].Size, "2");
  EXPECT_EQ(logic.SelectedJob(), 5);
  EXPECT_TRUE(view.SaveJobEnabled);
  EXPECT_EQ(view.TextStatus.find("Reading jobs"), std::string::npos) << view.TextStatus;
}

// A large append to a shown index (a Refresh after many jobs) is read as a
// large index is: the rows kept, the list growing, the selection kept.
TEST_F(LargeJobIndex, ALargeAppendIsReadByTheWorkerWhileTheListKeepsItsRowsAndSelection) {
  std::string printout;
  std::string index = "#orvel-jobs\t1\r\n";
  // Ten jobs are small enough to be read at once, so the list is complete before the append.
  for (std::size_t job = 0; job < 10; ++job) {
    printout += "a\n";
    index += JobLine(2 * job, 2 * job + 2);
  }
  Write("06003.mon", printout);
  Write("06003.jobs", index);
  logic.Open("*.mon");
  Click("06003.mon");
  ASSERT_FALSE(logic.ReadingJobs());
  view.SelectJob(3);
  logic.JobsClick(3);
  const int listsShown = view.JobListsShown;
  std::string appended;
  for (std::size_t job = 10; job < kJobs; ++job) {
    printout += "a\n";
    appended += JobLine(2 * job, 2 * job + 2);
  }
  ASSERT_GT(appended.size(), 2u << 20);
  // Written before the index grows, so the appended jobs fit. The new printout begins with the old
  // bytes and so counts as appended to.
  Write("06003.mon", printout);
  std::ofstream(dir.File("06003.jobs"), std::ios::binary | std::ios::app) << appended;

  logic.RefreshClick();
  ASSERT_TRUE(logic.ReadingJobs()) << "the append is read on the worker";
  EXPECT_GE(view.JobRows.size(), 10u);
  EXPECT_EQ(logic.SelectedJob(), 3);
  TickUntilRead();
  ASSERT_EQ(view.JobRows.size(), kJobs);
  EXPECT_EQ(view.JobListsShown, listsShown) << "the list only grew";
  EXPECT_EQ(view.JobRows[kJobs - 1].Size, "2");
  EXPECT_EQ(logic.SelectedJob(), 3);
  EXPECT_EQ(view.SelectedJob, 3);
}

TEST_F(LargeJobIndex, AJobAskedForIsSelectedOnceReadAndAnotherFileReplacesTheReading) {
  WriteLarge("06003");
  Write("06004.mon", "one\r\n");
  Write("06004.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 5));
  logic.Open("*.mon");
  // Asks for a job near the end of the index: row 19990, starting at byte 39980. Its row does not
  // exist yet, so the request has to wait for the reading.
  logic.ShowMatch("06003.mon", 2 * (kJobs - 10), static_cast<int>(kJobs - 10), u"a", false);
  ASSERT_TRUE(logic.ReadingJobs());
  EXPECT_EQ(logic.SelectedJob(), -1);
  TickUntilRead();
  EXPECT_EQ(view.SelectedJob, static_cast<int>(kJobs - 10));
  EXPECT_EQ(logic.SelectedJob(), static_cast<int>(kJobs - 10));

  Click("06004.mon");
  Click("06003.mon");
  ASSERT_TRUE(logic.ReadingJobs());
  Click("06004.mon");
  // Choosing another file gives up the reading of the first.
  EXPECT_FALSE(logic.ReadingJobs());
  // Gives late results of the abandoned reading a chance to arrive; they must not add rows to this
  // file's single job.
  for (int tick = 0; tick < 3; ++tick) logic.Tick();
  ASSERT_EQ(view.JobRows.size(), 1u);
  EXPECT_EQ(view.JobRows[0].Size, "5");
}

TEST_F(LargeJobIndex, RowsAreTakenBackWhenALaterJobDoesNotFitThePrintout) {
  // The first 19000 jobs fit, so the misfit lies well beyond the rows shown at once.
  WriteLarge("06003", kJobs - 1000);
  logic.Open("*.mon");
  Click("06003.mon");
  ASSERT_GT(view.JobRows.size(), 100u);
  view.SelectJob(3);
  logic.JobsClick(3);
  TickUntilRead();
  EXPECT_TRUE(view.JobRows.empty());
  // The first job that does not fit has index 19000, and counted from 1 that is 19001, or kJobs -
  // 999.
  EXPECT_EQ(view.TextStatus,
            "Job index 06003.jobs ignored: job " + std::to_string(kJobs - 999) + " does not fit the printout");
  // The selected job fitted by itself, but its row is gone with the others.
  EXPECT_EQ(logic.SelectedJob(), -1);
  EXPECT_FALSE(view.SaveJobEnabled);
}

TEST_F(LargeJobIndex, EscStopsTheReadingKeepingTheRowsReadUntilTheIndexChanges) {
  WriteLarge("06003");
  logic.Open("*.mon");
  Click("06003.mon");
  // Returns true when there was a reading to stop. The rows already listed stay.
  ASSERT_TRUE(logic.StopReadingJobs());
  EXPECT_FALSE(logic.ReadingJobs());
  const std::size_t kept = view.JobRows.size();
  EXPECT_GT(kept, 100u);
  EXPECT_EQ(view.TextStatus, "Reading jobs stopped: " + std::to_string(kept) + " jobs listed");
  EXPECT_FALSE(logic.StopReadingJobs()) << "Esc with nothing to stop closes the window";
  // The index is unchanged, so a refresh must not start the stopped reading again.
  logic.RefreshClick();
  EXPECT_FALSE(logic.ReadingJobs());
  EXPECT_EQ(view.JobRows.size(), kept);

  // A changed index ends the stopped state and is read from its start, replacing the rows kept.
  Write("06003.jobs", "#orvel-jobs\t1\r\n" + JobLine(0, 4));
  logic.RefreshClick();
  ASSERT_EQ(view.JobRows.size(), 1u);
  EXPECT_EQ(view.JobRows[0].Size, "4");
}

}  // namespace
}  // namespace orvel::test
