// The viewer driven through its real widgets on temporary program
// directories. Runs with TZ=UTC, so local times are the ones written here.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "manager/OrvelServerLogViewer.h"
#include "manager/TextPane.h"
#include "tests/manager/QtTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Adds calendar fields up to a UTC time in whole seconds. The viewer's fixed clock and the file
// times in these tests both come from it.
sys_seconds At(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  // The parameters hide chrono's year, month and day, so those three types need their qualified
  // names here. The plural duration types have no such clash.
  return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour} + minutes{minute} + seconds{second};
}

// Each test gets its own pair of directories, fills the program directory through Write, opens a
// viewer on it with Open, and then compares what the widgets hold through Listed, Count and Pane.
// Files written after Open reach the list only through an action of the viewer, such as Refresh.
class Viewer : public ::testing::Test {
 protected:
  std::unique_ptr<TTCPServerLogViewer> Open(const std::string& mask) {
    // The clock stands still at 15 December 2026, which is why archiving tests look for the folder
    // Archive/2026-12 whatever the dates of the files are.
    auto viewer = std::make_unique<TTCPServerLogViewer>(
        TLogViewerSettings{ProgramDir(), settings.File("OrvelServerServiceManager.INI"),
                           [] { return system_clock::time_point(At(2026, 12, 15, 5, 0, 0)); }});
    // The mask is applied before the viewer is handed out, so a test can read the caption and list
    // at once. The window itself is not shown here; tests that need it on screen call show().
    viewer->Logic().Open(mask);
    return viewer;
  }
  std::string ProgramDir() const { return dir.Path().string() + "/"; }
  void Write(const std::string& name, const std::string& bytes) { WriteAll(dir.File(name), bytes); }

  // Names come back in row order, so comparisons with this result check the sorting as well as the
  // contents.
  static std::vector<std::string> Listed(const TTCPServerLogViewer& viewer) {
    std::vector<std::string> names;
    for (int row = 0; row < viewer.Logs->count(); ++row) names.push_back(viewer.Logs->item(row)->text().toStdString());
    return names;
  }
  static std::string Count(const TTCPServerLogViewer& viewer) {
    return viewer.StatusBar->findChild<QLabel*>()->text().toStdString();
  }
  static std::vector<std::string> Pane(const TTCPServerLogViewer& viewer) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < viewer.Log->LineCount(); ++i) lines.push_back(viewer.Log->LineText(i).toStdString());
    return lines;
  }
  // Makes the file the current item without a mouse click, so the window need not be visible. The
  // name has to match exactly one row; if it does not, ASSERT_EQ leaves only this helper, and the
  // calling test runs on with a recorded failure.
  static void Select(TTCPServerLogViewer& viewer, const std::string& name) {
    const auto found = viewer.Logs->findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    viewer.Logs->setCurrentItem(found.front());
  }

  TempDir dir;
  // Kept apart from the program directory. Viewers opened one after another in a test share its
  // INI file, which lets a later one read what an earlier one stored.
  TempDir settings;
};

TEST_F(Viewer, TheMaskDecidesCaptionArchiveButtonAndListedFiles) {
  Write("06000.log", "l");
  Write("06000.mon", "m");
  // The last row shows two different treatments of case: "*.LOG" still lists 06000.log, yet it
  // gets the printouts caption and a disabled archive button, because only the lower-case mask
  // counts as logs there.
  struct {
    const char* mask;
    const char* caption;
    bool archive;
    const char* listed;
  } const cases[] = {{"*.log", "Logs Viewer", true, "06000.log"},
                     {"*.mon", "Printouts Viewer", false, "06000.mon"},
                     {"*.LOG", "Printouts Viewer", false, "06000.log"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    auto viewer = Open(c.mask);
    EXPECT_EQ(viewer->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(viewer->MoveLogFilesToArchive->isEnabled(), c.archive);
    EXPECT_EQ(Listed(*viewer), std::vector<std::string>{c.listed});
  }
}

TEST_F(Viewer, ListsPlainVisibleFilesOfTheExtensionAndCountsThem) {
  Write("06001.log", "");
  Write("06000.LOG", "");
  Write("06002.log", "");
  fs::permissions(dir.File("06002.log"), fs::perms::owner_read);  // read-only files are listed
  Write(".06003.log", "");                                          // hidden
  Write("06004.log.bak", "");
  Write("06005.mon", "");
  fs::create_directory(dir.File("06006.log"));
  ASSERT_EQ(mkfifo(dir.File("06007.log").c_str(), 0600), 0);  // not a regular file
  // The link's target does not exist, so the entry has a matching name but no file behind it.
  fs::create_symlink(dir.File("missing"), dir.File("06008.log"));

  auto viewer = Open("*.log");
  EXPECT_EQ(Listed(*viewer), (std::vector<std::string>{"06000.LOG", "06001.log", "06002.log"}));
  EXPECT_EQ(Count(*viewer), "Count: 3");
  // Opening fills the list without selecting a file; -1 is Qt's row for no current item.
  EXPECT_EQ(viewer->Logs->currentRow(), -1);

  auto empty = Open("*.txt");
  EXPECT_TRUE(Listed(*empty).empty());
  EXPECT_EQ(Count(*empty), "Count: 0");
}

TEST_F(Viewer, ClickingANameShowsTheFileDecodedWithVisibleControlBytes) {
  // The length is given because the text contains a NUL, at which a plain C string would end. The
  // letters are Windows-1250 bytes, and the line ends are mixed: CRLF, a CR alone after "here" and
  // an LF alone after "lone CR" each end one line. The last line has no ending and is still shown.
  Write("06000.mon", std::string("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1\r\nNUL\0here\rlone CR\nlone LF\r\n\x1B@", 47));
  auto viewer = Open("*.mon");
  viewer->show();
  // The click below is aimed at a position, so the window must be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
  QListWidgetItem* item = viewer->Logs->item(0);
  // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
  // list widget around it.
  QTest::mouseClick(viewer->Logs->viewport(), Qt::LeftButton, {}, viewer->Logs->visualItemRect(item).center());
  EXPECT_EQ(Pane(*viewer), (std::vector<std::string>{"Zażółć gęślą jaźń", "NUL\u2400here", "lone CR", "lone LF",
                                                     "\u241B@"}));
}

TEST_F(Viewer, ANameWithABlankChangesNothing) {
  Write("06000.log", "current\r\n");
  Write("06000 2024-03-05 07`08`10.log", "archived\r\n");
  auto viewer = Open("*.log");
  Select(*viewer, "06000.log");
  // The name is in the list and becomes current, but the blank in it, as in archived names, keeps
  // the pane on the file shown before.
  Select(*viewer, "06000 2024-03-05 07`08`10.log");
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{"current"});
}

// The service's writer in another process, one record per line sent to it.
class LiveWriter {
 public:
  // Waits for the process to answer "open", so the file is already held by the writer when the
  // constructor returns.
  explicit LiveWriter(const std::string& file) {
    process_.start(ORVEL_LIVE_WRITER, {QString::fromStdString(file)});
    Expect("open");
  }
  // Closing the channel gives the process the end of its input, which is its cue to finish; the
  // wait for that is limited to five seconds.
  ~LiveWriter() {
    process_.closeWriteChannel();
    process_.waitForFinished(5000);
  }
  // The newline ends the record. Returning only after "written" keeps a test from reading the file
  // before the record is there.
  void Write(const std::string& line) {
    process_.write((line + "\n").c_str());
    Expect("written");
  }

 private:
  // Output may arrive in pieces, so this loops until a whole line is buffered. Each wait lasts at
  // most five seconds, and a timeout fails the test instead of hanging it.
  void Expect(const char* answer) {
    while (!process_.canReadLine()) ASSERT_TRUE(process_.waitForReadyRead(5000)) << "the writer did not answer";
    ASSERT_EQ(process_.readLine().trimmed().toStdString(), answer);
  }
  QProcess process_;
};

TEST_F(Viewer, SelectAndRefreshShowWhatAWriterInAnotherProcessHasWritten) {
  LiveWriter writer(dir.File("06000.mon"));
  writer.Write("first chunk");
  auto viewer = Open("*.mon");
  Select(*viewer, "06000.mon");
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{"first chunk"});

  writer.Write("second chunk");
  Write("06001.mon", "");  // a new file shows up on refresh too
  // The writer still has the file open here, so one click has to pick up both the text added to a
  // file in use and the new name.
  QTest::mouseClick(viewer->Refresh, Qt::LeftButton);
  EXPECT_EQ(Pane(*viewer), (std::vector<std::string>{"first chunk", "second chunk"}));
  EXPECT_EQ(Listed(*viewer), (std::vector<std::string>{"06000.mon", "06001.mon"}));
  EXPECT_EQ(viewer->Logs->currentItem()->text(), "06000.mon");
  EXPECT_EQ(Count(*viewer), "Count: 2");
}

TEST_F(Viewer, RefreshAfterTheSelectedFileWentSelectsNothingAndKeepsTheText) {
  Write("06000.mon", "kept\r\n");
  auto viewer = Open("*.mon");
  Select(*viewer, "06000.mon");
  // The file goes after its text was loaded: the refresh can drop the row, but it has nothing to
  // replace the text with.
  fs::remove(dir.File("06000.mon"));
  QTest::mouseClick(viewer->Refresh, Qt::LeftButton);
  EXPECT_EQ(viewer->Logs->currentRow(), -1);
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{"kept"});
}

TEST_F(Viewer, AFileThatCannotBeOpenedIsReportedInTheErrorBox) {
  Write("06000.mon", "kept\r\n");
  Write("06001.mon", "gone\r\n");
  auto viewer = Open("*.mon");
  Select(*viewer, "06000.mon");
  // Removed after the list was filled, so the name can still be selected while opening the file
  // fails.
  fs::remove(dir.File("06001.mon"));
  // Set up before the selection because the box comes up inside that call.
  const auto box = AnswerNextMessageBox(QMessageBox::Ok);
  Select(*viewer, "06001.mon");
  ASSERT_TRUE(box->Seen);
  EXPECT_EQ(box->Icon, QMessageBox::Critical);
  // Only the start and the final full stop are fixed; the reason in between is left open.
  EXPECT_TRUE(box->Text.startsWith("Cannot open file \"" + QString::fromStdString(dir.File("06001.mon")) + "\". "))
      << box->Text.toStdString();
  EXPECT_TRUE(box->Text.endsWith(".")) << box->Text.toStdString();
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{"kept"});
}

TEST_F(Viewer, AnsweringNoToTheArchiveQuestionChangesNothing) {
  Write("06000.log", "event\r\n");
  auto viewer = Open("*.log");
  Select(*viewer, "06000.log");
  const auto box = AnswerNextMessageBox(QMessageBox::No);
  QTest::mouseClick(viewer->MoveLogFilesToArchive, Qt::LeftButton);
  ASSERT_TRUE(box->Seen);
  EXPECT_EQ(box->Title, "Confirm");
  EXPECT_EQ(box->Text, "Move all files to archive?");
  EXPECT_EQ(box->Icon, QMessageBox::Question);
  // With No as the default, pressing Enter by reflex moves nothing.
  EXPECT_EQ(box->DefaultButton, QMessageBox::No);
  EXPECT_TRUE(fs::exists(dir.File("06000.log")));
  EXPECT_FALSE(fs::exists(dir.File("Archive")));
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{"event"});
}

TEST_F(Viewer, ArchivingMovesTheLogsIntoTheMonthFolderAndReportsHeldOnes) {
  const auto setTime = [this](const std::string& name, sys_seconds when) {
    fs::last_write_time(dir.File(name), file_clock::from_sys(when));
  };
  Write("06000.log", "new");
  // The odd second is deliberate: the archived name carries an even one, so 11 becomes 10, while
  // the 10 of 06001.log stays 10.
  setTime("06000.log", At(2024, 3, 5, 7, 8, 11));
  Write("06001.log", "b");
  setTime("06001.log", At(2024, 3, 5, 7, 8, 10));
  Write("06000.mon", "printout");
  // This writer lives until the end of the test, so 06002.log is in use during the archiving and
  // must stay behind.
  LiveWriter held(dir.File("06002.log"));
  held.Write("connected");

  const std::string month = dir.File("Archive/2026-12");
  fs::create_directories(month);
  // Already has the name that 06000.log will get. A file left from before the run is replaced, so
  // its "old" must read "new" afterwards.
  WriteAll(month + "/06000 2024-03-05 07`08`10.log", "old");

  auto viewer = Open("*.log");
  const auto box = AnswerNextMessageBox(QMessageBox::Yes);
  QTest::mouseClick(viewer->MoveLogFilesToArchive, Qt::LeftButton);
  ASSERT_TRUE(box->Seen);

  EXPECT_EQ(ReadAll(month + "/06000 2024-03-05 07`08`10.log"), "new");
  EXPECT_EQ(ReadAll(month + "/06001 2024-03-05 07`08`10.log"), "b");
  EXPECT_TRUE(fs::exists(dir.File("06000.mon")));
  EXPECT_EQ(Listed(*viewer), std::vector<std::string>{"06002.log"});
  EXPECT_EQ(Count(*viewer), "Count: 1");
  const std::vector<std::string> pane = Pane(*viewer);
  ASSERT_EQ(pane.size(), 1u);
  const std::string prefix = "Podczas przenoszenia pliku " + dir.File("06002.log") + " wystąpił błąd 32: ";
  EXPECT_TRUE(pane[0].starts_with(prefix)) << pane[0];
  // The wording after the prefix comes from the system, so only its presence is checked.
  EXPECT_GT(pane[0].size(), prefix.size()) << "the system's text for the code is missing";
}

TEST_F(Viewer, TwoLogsArchivedUnderOneNameInOneRunBothKeepTheirBytes) {
  Write("06000.log", "lower");
  // Differs from the first name only in case, and both archived names end in ".log", so with equal
  // times the two files compete for one name.
  Write("06000.LOG", "upper");
  for (const char* name : {"06000.log", "06000.LOG"})
    fs::last_write_time(dir.File(name), file_clock::from_sys(At(2024, 3, 5, 7, 8, 11)));
  auto viewer = Open("*.log");
  const auto box = AnswerNextMessageBox(QMessageBox::Yes);
  QTest::mouseClick(viewer->MoveLogFilesToArchive, Qt::LeftButton);
  ASSERT_TRUE(box->Seen);

  const std::string month = dir.File("Archive/2026-12");
  const std::string plain = ReadAll(month + "/06000 2024-03-05 07`08`10.log");
  const std::string suffixed = ReadAll(month + "/06000 2024-03-05 07`08`10 (2).log");
  // Which file is moved first is not fixed, so the contents are compared as a set. Unlike a file
  // from an earlier run, one archived in this run is not overwritten; the second gets " (2)".
  EXPECT_EQ(std::set<std::string>({plain, suffixed}), (std::set<std::string>{"lower", "upper"}));
  // The bytes under the suffixed name tell which source came second, and the report has to name
  // that one.
  const std::string later = suffixed == "lower" ? "06000.log" : "06000.LOG";
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{dir.File(later) + " archived as 06000 2024-03-05 07`08`10 (2).log: " +
                                                    "06000 2024-03-05 07`08`10.log came from another file"});
  EXPECT_TRUE(Listed(*viewer).empty());
}

TEST_F(Viewer, AMonthFolderThatCannotBeCreatedIsReportedAndNothingElseHappens) {
  Write("06000.log", "event\r\n");
  // A regular file with this name makes it impossible to create Archive/2026-12 below it.
  Write("Archive", "a file where the folder should be");
  auto viewer = Open("*.log");
  Select(*viewer, "06000.log");
  const auto confirm = AnswerNextMessageBox(QMessageBox::Yes);
  // Two boxes follow one click, so two answers are queued in order: Yes to the question, then OK
  // to the error.
  const auto error = AnswerNextMessageBox(QMessageBox::Ok);
  QTest::mouseClick(viewer->MoveLogFilesToArchive, Qt::LeftButton);
  ASSERT_TRUE(confirm->Seen);
  ASSERT_TRUE(error->Seen);
  EXPECT_EQ(error->Title, "Can not create DstDirectory");
  EXPECT_EQ(error->Text.toStdString(), "Can not create directory:\n" + dir.File("Archive/2026-12"));
  EXPECT_EQ(error->Icon, QMessageBox::Critical);
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{"event"});
  EXPECT_EQ(Listed(*viewer), std::vector<std::string>{"06000.log"});
}

TEST_F(Viewer, PlacementIsStoredOnCloseAndRestoredAtTheNextOpening) {
  {
    auto viewer = Open("*.log");
    // No settings file exists yet, so this first call also covers restoring with nothing stored.
    viewer->RestorePlacement();
    viewer->show();
    viewer->setGeometry(40, 50, 700, 400);
    viewer->close();
  }
  auto viewer = Open("*.log");
  viewer->RestorePlacement();
  EXPECT_EQ(viewer->geometry(), QRect(40, 50, 700, 400));

  // Stored at another resolution: the window's own size, centred.
  WriteAll(settings.File("OrvelServerServiceManager.INI"),
           "[Other]\nKey=1\n[TTCPServerLogViewer]\nShowCmd=1\nNormPos=40,50,740,450\nPixelsPerInch=1\n");
  auto other = Open("*.log");
  other->RestorePlacement();
  // The stored rectangle is ignored as a whole, size included.
  EXPECT_EQ(other->size(), QSize(917, 576));
  other->show();
  other->close();
  const std::string stored = ReadAll(settings.File("OrvelServerServiceManager.INI"));
  // Closing rewrites the viewer's own section and must leave those of others in the shared INI
  // file alone.
  EXPECT_NE(stored.find("[Other]\nKey=1\n"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("PixelsPerInch=1\n"), std::string::npos) << stored;

  WriteAll(settings.File("OrvelServerServiceManager.INI"),
           "[TTCPServerLogViewer]\nShowCmd=3\nNormPos=40,50,740,450\nPixelsPerInch=1\n");
  auto maximized = Open("*.log");
  maximized->RestorePlacement();
  // The maximized state is taken over even though the resolution differs, as it does not depend on
  // the stored rectangle.
  EXPECT_TRUE(maximized->windowState() & Qt::WindowMaximized);
}

TEST_F(Viewer, APlacementThatCannotBeWrittenIsReportedAndTheWindowClosesAllTheSame) {
  fs::create_directory(settings.File("OrvelServerServiceManager.INI"));  // a folder in the file's place
  auto viewer = Open("*.log");
  viewer->show();
  const auto box = AnswerNextMessageBox(QMessageBox::Ok);
  viewer->close();
  ASSERT_TRUE(box->Seen);
  EXPECT_EQ(box->Text.toStdString(), "Unable to write to " + settings.File("OrvelServerServiceManager.INI") + ".");
  // The failed write costs the placement only; it must not keep the window open.
  EXPECT_FALSE(viewer->isVisible());
}

}  // namespace
}  // namespace orvel::test
