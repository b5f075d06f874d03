// The viewer driven through its real widgets on temporary program
// directories. Runs with TZ=UTC, so local times are the ones written here.
// What holds on both toolkits is in the viewer's scenarios
// (tests/manager/ViewerScenarios.cpp).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTableView>

#include "manager/qt/OrvelServerLogViewer.h"
#include "manager/qt/TextPane.h"
#include "tests/manager/qt/QtTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Drives a real viewer window by clicks and keys over files in a temporary directory and compares
// what its widgets and its logic then hold. The Viewer fixture opens a window on a file mask with
// a clock fixed at 5:00 on 15 December 2026, and its static helpers select a file and read the
// lists, the pane and the status texts back as strings. LiveWriter holds a file open from a second
// process, and Jobs adds a printout with a job index. Answers to message boxes and file dialogs
// are set up before the click that opens them, because the click returns after the dialog has
// closed.
sys_seconds At(int year, unsigned month, unsigned day, int hour, int minute, int second) {
  return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour} + minutes{minute} + seconds{second};
}

// The settings file lives in a directory of its own, so it cannot turn up among the listed files.
// Viewers are locals of the tests and are destroyed before these two directories.
class Viewer : public ::testing::Test {
 protected:
  // The fixed clock decides the archive folder, which is why the archiving tests expect 2026-12
  // whatever day they run. The window is not shown here; tests that need focus, exposure or real
  // geometry call show themselves.
  std::unique_ptr<TTCPServerLogViewer> Open(const std::string& mask) {
    auto viewer = std::make_unique<TTCPServerLogViewer>(
        TLogViewerSettings{ProgramDir(), settings.File("OrvelServerServiceManager.INI"),
                           [] { return system_clock::time_point(At(2026, 12, 15, 5, 0, 0)); }});
    viewer->Logic().Open(mask);
    return viewer;
  }
  std::string ProgramDir() const { return dir.Path().string() + "/"; }
  void Write(const std::string& name, const std::string& bytes) { WriteAll(dir.File(name), bytes); }

  static std::vector<std::string> Listed(const TTCPServerLogViewer& viewer) {
    std::vector<std::string> names;
    for (int row = 0; row < viewer.Logs->count(); ++row) names.push_back(viewer.Logs->item(row)->text().toStdString());
    return names;
  }
  // findChild without a name returns the first label it finds in the bar, so a further label put
  // there could be read in its place.
  static std::string Count(const TTCPServerLogViewer& viewer) {
    return viewer.StatusBar->findChild<QLabel*>()->text().toStdString();
  }
  // Reads the lines by index up to LineCount, so lines scrolled out of sight are compared too.
  static std::vector<std::string> Pane(const TTCPServerLogViewer& viewer) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < viewer.Log->LineCount(); ++i) lines.push_back(viewer.Log->LineText(i).toStdString());
    return lines;
  }
  static std::string TextStatus(const TTCPServerLogViewer& viewer) {
    return viewer.TextStatusBar->findChild<QLabel*>()->text().toStdString();
  }
  static std::vector<std::string> JobRows(const TTCPServerLogViewer& viewer) { return ModelRows(*viewer.Jobs->model()); }
  // Changing the current item is what loads the file, just as a click does. A failed ASSERT leaves
  // this helper but not the test, which would go on with the earlier selection.
  static void Select(TTCPServerLogViewer& viewer, const std::string& name) {
    const auto found = viewer.Logs->findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    viewer.Logs->setCurrentItem(found.front());
  }

  TempDir dir;
  TempDir settings;
};

// The mask decides by name, ignoring case, but a matching name is not enough: hidden files,
// directories, pipes and links to nothing are left out. The count has to agree with the rows, and
// opening selects none of them.
TEST_F(Viewer, ListsPlainVisibleFilesOfTheExtensionAndCountsThem) {
  Write("06001.log", "");
  Write("06000.LOG", "");
  Write("06002.log", "");
  fs::permissions(dir.File("06002.log"), fs::perms::owner_read);  // read-only files are listed
  Write(".06003.log", "");                                          // hidden
  Write("06004.log.bak", "");
  Write("06005.mon", "");
  fs::create_directory(dir.File("06006.log"));
  // The pipe matches the mask by name, and opening it for reading without a writer would block, so
  // its type has to keep it out.
  ASSERT_EQ(mkfifo(dir.File("06007.log").c_str(), 0600), 0);  // not a regular file
  fs::create_symlink(dir.File("missing"), dir.File("06008.log"));

  auto viewer = Open("*.log");
  EXPECT_EQ(Listed(*viewer), (std::vector<std::string>{"06000.LOG", "06001.log", "06002.log"}));
  EXPECT_EQ(Count(*viewer), "Count: 3");
  EXPECT_EQ(viewer->Logs->currentRow(), -1);

  auto empty = Open("*.txt");
  EXPECT_TRUE(Listed(*empty).empty());
  EXPECT_EQ(Count(*empty), "Count: 0");
}

TEST_F(Viewer, ClickingANameShowsTheFileDecodedWithVisibleControlBytes) {
  // The length 47 is given because the text holds a NUL, at which a string built from the bare
  // literal would end. CR LF, a lone CR and a lone LF each end a line here, which makes five
  // lines.
  Write("06000.mon", std::string("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1\r\nNUL\0here\rlone CR\nlone LF\r\n\x1B@", 47));
  auto viewer = Open("*.mon");
  viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
  QListWidgetItem* item = viewer->Logs->item(0);
  // The item's rectangle is in viewport coordinates, so the click goes to the viewport and not to
  // the list widget itself.
  QTest::mouseClick(viewer->Logs->viewport(), Qt::LeftButton, {}, viewer->Logs->visualItemRect(item).center());
  EXPECT_EQ(Pane(*viewer), (std::vector<std::string>{"Zażółć gęślą jaźń", "NUL\u2400here", "lone CR", "lone LF",
                                                     "\u241B@"}));
}

// The service's writer in another process, one record per line sent to it.
class LiveWriter {
 public:
  // Waiting for "open" makes sure the writer holds the file before the test lists or moves it.
  explicit LiveWriter(const std::string& file) {
    process_.start(ORVEL_LIVE_WRITER, {QString::fromStdString(file)});
    Expect("open");
  }
  // Closing the writer's input ends its read loop, and with it the process; without that it would
  // keep waiting for another line.
  ~LiveWriter() {
    process_.closeWriteChannel();
    process_.waitForFinished(5000);
  }
  // Returns after the writer has confirmed the record, so the viewer can be checked at once. The
  // text must hold no line feed: "a\nb" would be two records with two answers, and the answer left
  // over would let the next Write return too early.
  void Write(const std::string& line) {
    process_.write((line + "\n").c_str());
    Expect("written");
  }

 private:
  // Waits until a complete line has arrived, since one wake-up may bring part of it; the 5 seconds
  // count for each wait, not for the sum. The checks sit in a void function because ASSERT macros
  // cannot be used in a constructor or destructor.
  void Expect(const char* answer) {
    while (!process_.canReadLine()) ASSERT_TRUE(process_.waitForReadyRead(5000)) << "the writer did not answer";
    ASSERT_EQ(process_.readLine().trimmed().toStdString(), answer);
  }
  QProcess process_;
};

// The writer keeps the file open throughout, so both reads happen beside a live writer. One
// Refresh reads the selected file again and lists the directory again, while the selection stays
// on the same name.
TEST_F(Viewer, SelectAndRefreshShowWhatAWriterInAnotherProcessHasWritten) {
  LiveWriter writer(dir.File("06000.mon"));
  writer.Write("first chunk");
  auto viewer = Open("*.mon");
  Select(*viewer, "06000.mon");
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{"first chunk"});

  writer.Write("second chunk");
  Write("06001.mon", "");  // a new file shows up on refresh too
  QTest::mouseClick(viewer->Refresh, Qt::LeftButton);
  EXPECT_EQ(Pane(*viewer), (std::vector<std::string>{"first chunk", "second chunk"}));
  EXPECT_EQ(Listed(*viewer), (std::vector<std::string>{"06000.mon", "06001.mon"}));
  EXPECT_EQ(viewer->Logs->currentItem()->text(), "06000.mon");
  EXPECT_EQ(Count(*viewer), "Count: 2");
}

// The file is removed after it was listed, so its row is still there to select. A failed opening
// must leave the text of the file shown before.
TEST_F(Viewer, AFileThatCannotBeOpenedIsReportedInTheErrorBox) {
  Write("06000.mon", "kept\r\n");
  Write("06001.mon", "gone\r\n");
  auto viewer = Open("*.mon");
  Select(*viewer, "06000.mon");
  fs::remove(dir.File("06001.mon"));
  // The box is answered from inside the Select call that opens it, so the answer has to be waiting
  // before that call.
  const auto box = AnswerNextMessageBox(QMessageBox::Ok);
  Select(*viewer, "06001.mon");
  ASSERT_TRUE(box->Seen);
  EXPECT_EQ(box->Icon, QMessageBox::Critical);
  // Just the start and the final point are compared, because the reason in between is the system's
  // own text.
  EXPECT_TRUE(box->Text.startsWith("Cannot open file \"" + QString::fromStdString(dir.File("06001.mon")) + "\". "))
      << box->Text.toStdString();
  EXPECT_TRUE(box->Text.endsWith(".")) << box->Text.toStdString();
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{"kept"});
}

// The folder comes from the clock and the archived name from the file's time, with seconds going
// down to an even number: both 07:08:11 and 07:08:10 give 07`08`10. Files outside the mask stay
// where they are.
TEST_F(Viewer, ArchivingMovesTheLogsIntoTheMonthFolderAndReportsHeldOnes) {
  const auto setTime = [this](const std::string& name, sys_seconds when) {
    fs::last_write_time(dir.File(name), file_clock::from_sys(when));
  };
  Write("06000.log", "new");
  setTime("06000.log", At(2024, 3, 5, 7, 8, 11));
  Write("06001.log", "b");
  setTime("06001.log", At(2024, 3, 5, 7, 8, 10));
  Write("06000.mon", "printout");
  // Lives until the end of the test, so the file is still held when the move is tried; that is
  // what gives error 32.
  LiveWriter held(dir.File("06002.log"));
  held.Write("connected");

  const std::string month = dir.File("Archive/2026-12");
  fs::create_directories(month);
  // An archive from before this run already has the name that 06000.log is about to get. It is
  // replaced, so "old" reads "new" afterwards.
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
  // One line in all: the two files that were moved are not reported, just the one that was held.
  ASSERT_EQ(pane.size(), 1u);
  const std::string prefix = "Podczas przenoszenia pliku " + dir.File("06002.log") + " wystąpił błąd 32: ";
  EXPECT_TRUE(pane[0].starts_with(prefix)) << pane[0];
  EXPECT_GT(pane[0].size(), prefix.size()) << "the system's text for the code is missing";
}

// Needs a file system that tells upper from lower case. Both files get the same time and an
// archived name ending in .log, so their names collide within one run, and the second file gets "
// (2)" instead of replacing the first.
TEST_F(Viewer, TwoLogsArchivedUnderOneNameInOneRunBothKeepTheirBytes) {
  Write("06000.log", "lower");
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
  // Compared as a set because either file may be moved first.
  EXPECT_EQ(std::set<std::string>({plain, suffixed}), (std::set<std::string>{"lower", "upper"}));
  // The content tells which file came second: "lower" was written to 06000.log, so finding it
  // under the suffixed name means 06000.log was the later one.
  const std::string later = suffixed == "lower" ? "06000.log" : "06000.LOG";
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{dir.File(later) + " archived as 06000 2024-03-05 07`08`10 (2).log: " +
                                                    "06000 2024-03-05 07`08`10.log came from another file"});
  EXPECT_TRUE(Listed(*viewer).empty());
}

// The splitter is the gap beside the list: the mouse there reaches the
// window, which moves it; where it was left comes back at the next opening.
TEST_F(Viewer, TheListSplitterIsDraggedAndKeptWithThePlacement) {
  {
    auto viewer = Open("*.log");
    viewer->RestorePlacement();
    viewer->show();
    // The list starts at the window's left edge, so its width is also the x of the splitter's
    // first pixel.
    const int gap = viewer->Logs->width();
    QTest::mousePress(viewer.get(), Qt::LeftButton, {}, QPoint(gap, 200));
    // In a drag the move itself has no button, while the left one is reported as held. Building
    // the event by hand sets both.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 200), viewer->mapToGlobal(QPointF(300, 200)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.get(), &move);
    QTest::mouseRelease(viewer.get(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(viewer->Logs->width(), 300);
    EXPECT_EQ(viewer->Log->x(), 300 + kViewerForm.SplitterWidth);
    // Closing is what stores the width. The block then destroys this window, so the second one can
    // know 300 from the settings file alone.
    viewer->close();
  }
  auto viewer = Open("*.log");
  viewer->RestorePlacement();
  EXPECT_EQ(viewer->Logs->width(), 300);
}

TEST_F(Viewer, PlacementIsStoredOnCloseAndRestoredAtTheNextOpening) {
  {
    auto viewer = Open("*.log");
    viewer->RestorePlacement();
    viewer->show();
    viewer->setGeometry(40, 50, 700, 400);
    viewer->close();
  }
  auto viewer = Open("*.log");
  viewer->RestorePlacement();
  // The stored form is left, top, right and bottom: this rectangle is 40,50,740,450 there, since
  // 40 + 700 = 740 and 50 + 400 = 450.
  EXPECT_EQ(viewer->geometry(), QRect(40, 50, 700, 400));

  // Stored at another resolution: the window's own size, centred.
  WriteAll(settings.File("OrvelServerServiceManager.INI"),
           "[Other]\nKey=1\n[TTCPServerLogViewer]\nShowCmd=1\nNormPos=40,50,740,450\nPixelsPerInch=1\n");
  // The stored PixelsPerInch of 1 fits no real display, so the stored bounds are dropped for the
  // form's own size.
  auto other = Open("*.log");
  other->RestorePlacement();
  EXPECT_EQ(other->size(), QSize(kViewerForm.Width, kViewerForm.Height));
  other->show();
  other->close();
  const std::string stored = ReadAll(settings.File("OrvelServerServiceManager.INI"));
  EXPECT_NE(stored.find("[Other]\nKey=1\n"), std::string::npos) << stored;
  // The line end in the searched text matters: without it a newly stored value such as 120 would
  // match as well.
  EXPECT_EQ(stored.find("PixelsPerInch=1\n"), std::string::npos) << stored;

  WriteAll(settings.File("OrvelServerServiceManager.INI"),
           "[TTCPServerLogViewer]\nShowCmd=3\nNormPos=40,50,740,450\nPixelsPerInch=1\n");
  auto maximized = Open("*.log");
  maximized->RestorePlacement();
  // The maximized state is taken over even though the bounds came from another resolution.
  EXPECT_TRUE(maximized->windowState() & Qt::WindowMaximized);
}

// A printout of three jobs and its index; the third sent the first's bytes again.
class Jobs : public Viewer {
 protected:
  // The jobs lie end to end: with n bytes in the first they cover 0 to n, n to n + 12 and n + 12
  // to 2n + 12, the size of the file. The first job has 100 lines, so the second is the line with
  // index 100. Jobs one and three share a hash, which makes the third a duplicate.
  void SetUp() override {
    for (int i = 0; i < 100; ++i) first += "first job, line " + std::to_string(i) + "\r\n";
    second = "second job\r\n";
    Write("06003.mon", first + second + first);
    Write("06003.jobs", Index({JobLine(0, first.size(), "10:42:03", "closed", 'a'),
                               JobLine(first.size(), first.size() + second.size(), "10:43:00", "timeout", 'b'),
                               JobLine(first.size() + second.size(), 2 * first.size() + second.size(), "10:44:30",
                                       "takeover", 'a')}));
  }
  static std::string Index(const std::vector<std::string>& lines) {
    std::string text = "#orvel-jobs\t1\tstart\tend\treceived\tstarted\tended\tpeer\tending\txxh3-128\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }
  // Writes the columns in the order of the header in Index. The received count is end - start, and
  // the hash is one character repeated 32 times, so two jobs count as the same bytes when they are
  // given the same character.
  static std::string JobLine(std::size_t start, std::size_t end, const std::string& time, const std::string& ending,
                             char hash) {
    return std::to_string(start) + "\t" + std::to_string(end) + "\t" + std::to_string(end - start) +
           "\t2026-12-15T" + time + ".250+01:00\t2026-12-15T" + time + ".900+01:00\t10.0.0.7:1025\t" + ending +
           "\t" + std::string(32, hash);
  }
  // Sets the current row through the model instead of clicking, so it also works in a window that
  // was never shown.
  static void ClickJob(TTCPServerLogViewer& viewer, int row) {
    viewer.Jobs->setCurrentIndex(viewer.Jobs->model()->index(row, 0));
  }

  std::string first, second;
};

// Rows count from 0 and shown job numbers from 1, so row 1 is "Job 2". Selecting it must bring its
// line into view, mark that line but not its neighbours, and enable saving.
TEST_F(Jobs, TheListShowsTheIndexAndAJobScrollsThePaneToItsMarkedBytes) {
  auto viewer = Open("*.mon");
  viewer->show();
  Select(*viewer, "06003.mon");
  EXPECT_TRUE(viewer->Jobs->isVisibleTo(viewer.get()));
  EXPECT_EQ(JobRows(*viewer), (std::vector<std::string>{"2026-12-15 10:42:03|10.0.0.7:1025|" +
                                                            std::to_string(first.size()) + "|closed||no",
                                                        "2026-12-15 10:43:00|10.0.0.7:1025|12|timeout||no",
                                                        "2026-12-15 10:44:30|10.0.0.7:1025|" +
                                                            std::to_string(first.size()) + "|takeover|= 1|no"}));
  EXPECT_FALSE(viewer->SaveJob->isEnabled());

  ClickJob(*viewer, 1);
  const std::size_t line = 100;  // the second job's only line
  EXPECT_LE(viewer->Log->TopLine(), line);
  // Together with the check before it this puts the top line between 91 and 100, so the job is in
  // sight near the top of the pane.
  EXPECT_GT(viewer->Log->TopLine() + 10, line);
  const TTextDocument& document = *viewer->Logic().Document();
  const auto marked = [&](std::size_t index) {
    const std::vector<TMark> marks = document.DisplayLine(index).Marks;
    return std::any_of(marks.begin(), marks.end(), [](const TMark& m) { return m.Kind == TMarkKind::Job; });
  };
  EXPECT_TRUE(marked(line));
  EXPECT_FALSE(marked(line - 1));
  EXPECT_FALSE(marked(line + 1));
  EXPECT_TRUE(TextStatus(*viewer).starts_with("Job 2: ")) << TextStatus(*viewer);
  EXPECT_TRUE(viewer->SaveJob->isEnabled());
}

TEST_F(Jobs, SaveJobAsWritesTheJobsBytesFromThePrintout) {
  auto viewer = Open("*.mon");
  Select(*viewer, "06003.mon");
  ClickJob(*viewer, 2);
  const std::string target = settings.File("saved.prn");
  QString suggested;
  // The dialog runs inside the click below, so its handler is registered first. The suggested name
  // is copied out and checked afterwards; it stays empty if no dialog opened, and the check then
  // fails.
  WhenModalWindowOpens([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    suggested = dialog->selectedFiles().value(0);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Job as sent (*)", "Job as recorded (*)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "Job as sent (*)");
    // The index is of the first version: only the job as recorded is sure.
    dialog->selectNameFilter("Job as recorded (*)");
    EXPECT_TRUE(ChooseFile(*dialog, target));
  });
  QTest::mouseClick(viewer->SaveJob, Qt::LeftButton);
  EXPECT_TRUE(suggested.endsWith("/06003 job 3.prn")) << suggested.toStdString();
  // The third job repeats the first one's bytes, so the saved file must equal first although it
  // was cut from the end of the printout.
  EXPECT_EQ(ReadAll(target), first);

  // Cancelled: nothing is written.
  fs::remove(target);
  WhenModalWindowOpens([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
  QTest::mouseClick(viewer->SaveJob, Qt::LeftButton);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(Jobs, TheListFollowsRefreshAndAnIndexThatNoLongerFitsIsIgnored) {
  auto viewer = Open("*.mon");
  Select(*viewer, "06003.mon");
  ClickJob(*viewer, 1);
  // One more job, and a line the service never finished.
  WriteAll(dir.File("06003.mon"), first + second + first + "late\r\n");
  const std::size_t end = 2 * first.size() + second.size();
  // The added job covers the 6 bytes of "late\r\n", from end to end + 6, so the index fits the
  // longer file again. The piece after it has no line end and must not become a fifth row.
  Write("06003.jobs", Index({JobLine(0, first.size(), "10:42:03", "closed", 'a'),
                             JobLine(first.size(), first.size() + second.size(), "10:43:00", "timeout", 'b'),
                             JobLine(first.size() + second.size(), end, "10:44:30", "takeover", 'a'),
                             JobLine(end, end + 6, "10:45:00", "stopped", 'c')}) +
                          "12345\t");
  QTest::mouseClick(viewer->Refresh, Qt::LeftButton);
  EXPECT_EQ(JobRows(*viewer).size(), 4u);
  EXPECT_EQ(JobRows(*viewer)[3], "2026-12-15 10:45:00|10.0.0.7:1025|6|stopped||no");
  // The selected job survives a refresh of the same printout, unlike the change to another file
  // below.
  EXPECT_EQ(viewer->Jobs->currentIndex().row(), 1);

  // Another printout starts with no job selected.
  Write("06004.mon", second + second);
  Write("06004.jobs", Index({JobLine(0, second.size(), "09:00:00", "closed", 'b'),
                             JobLine(second.size(), 2 * second.size(), "09:01:00", "closed", 'b')}));
  QTest::mouseClick(viewer->Refresh, Qt::LeftButton);
  Select(*viewer, "06004.mon");
  EXPECT_EQ(JobRows(*viewer).size(), 2u);
  EXPECT_FALSE(viewer->Jobs->selectionModel()->hasSelection());
  EXPECT_EQ(viewer->Logic().SelectedJob(), -1);
  Select(*viewer, "06003.mon");

  // Emptied by hand: the text shows without jobs and the status says why.
  Write("06003.mon", "new\r\n");
  QTest::mouseClick(viewer->Refresh, Qt::LeftButton);
  EXPECT_TRUE(JobRows(*viewer).empty());
  // Asks whether the list would show if its window did; this window is never shown, so a plain
  // visibility check would be false in any case.
  EXPECT_FALSE(viewer->Jobs->isVisibleTo(viewer.get()));
  // The file is now 5 bytes long, and job 1 ends far beyond that. One job that does not fit drops
  // the whole index.
  EXPECT_EQ(TextStatus(*viewer), "Job index 06003.jobs ignored: job 1 does not fit the printout");
  EXPECT_EQ(Pane(*viewer), std::vector<std::string>{"new"});
  EXPECT_FALSE(viewer->SaveJob->isEnabled());
}

TEST_F(Viewer, SearchFindsNextAndPreviousMatchesAndSaysWhenThereIsNone) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += i % 100 == 50 ? "INVOICE Za\xBF\xF3\xB3\xE6 " + std::to_string(i) + "\r\n" : "line\r\n";
  Write("06000.mon", text);
  auto viewer = Open("*.mon");
  viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
  Select(*viewer, "06000.mon");
  const TTextDocument& document = *viewer->Logic().Document();
  // Without a match this falls back to a default range, so a missing match shows up as a wrong
  // line instead of reading an empty optional.
  const auto currentLine = [&] {
    return document.Lines().LineOf(document.CurrentMatch().value_or(TByteRange{}).Offset);
  };

  QTest::keyClick(viewer.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(viewer->SearchText->hasFocus());
  viewer->SearchText->insert("zażółć");
  QTest::keyClick(viewer->SearchText, Qt::Key_Return);
  ASSERT_TRUE(document.CurrentMatch());
  EXPECT_EQ(currentLine(), 50u);
  EXPECT_EQ(document.CurrentMatch()->Length, 6u);
  EXPECT_LE(viewer->Log->TopLine(), 50u);
  EXPECT_GT(viewer->Log->TopLine() + 5, 50u);
  // "INVOICE " takes columns 0 to 7, so the word covers 8 up to 14. The mark of the current match
  // comes after the ordinary one, hence back().
  EXPECT_EQ(document.DisplayLine(50).Marks.back(), (TMark{8, 14, TMarkKind::CurrentMatch}));

  QTest::keyClick(viewer.get(), Qt::Key_F3);
  EXPECT_EQ(currentLine(), 150u);
  QTest::keyClick(viewer.get(), Qt::Key_F3);
  EXPECT_EQ(currentLine(), 250u);
  QTest::keyClick(viewer.get(), Qt::Key_F3);
  EXPECT_EQ(currentLine(), 50u);
  EXPECT_EQ(TextStatus(*viewer), "Continued from the top");
  QTest::keyClick(viewer.get(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(currentLine(), 250u);
  QTest::mouseClick(viewer->FindPrevious, Qt::LeftButton);
  EXPECT_EQ(currentLine(), 150u);
  EXPECT_EQ(TextStatus(*viewer), "");

  viewer->MatchCase->setChecked(true);
  QTest::mouseClick(viewer->FindNext, Qt::LeftButton);
  // The file has a capital "Z", so with case the old text is not found, and the match found
  // earlier is cleared.
  EXPECT_FALSE(document.CurrentMatch());
  EXPECT_EQ(TextStatus(*viewer), "\"zażółć\" not found");
  viewer->SearchText->setText("Zażółć");
  QTest::mouseClick(viewer->FindNext, Qt::LeftButton);
  EXPECT_TRUE(document.CurrentMatch());
}

// A search through a large file runs in the background: Esc stops it and
// keeps the window, while closing the window closes it even then.
TEST_F(Viewer, EscStopsASearchThatRunsAndClosingTheWindowClosesItAnyway) {
  Write("06001.mon", "first\r\n");
  std::filesystem::resize_file(dir.File("06001.mon"), std::uintmax_t{8} << 30);  // a hole: no disk
  auto viewer = Open("*.mon");
  viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
  Select(*viewer, "06001.mon");
  // Indexing the 8 GiB gets up to 60 seconds, and the search starts after it has ended.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->Logic().Indexing(); }, 60000));
  viewer->SearchText->setText("absent");
  QTest::mouseClick(viewer->FindNext, Qt::LeftButton);
  ASSERT_TRUE(viewer->Logic().Searching());
  QTest::keyClick(viewer->SearchText, Qt::Key_Escape);
  EXPECT_FALSE(viewer->Logic().Searching());
  EXPECT_TRUE(viewer->isVisible());

  QTest::mouseClick(viewer->FindNext, Qt::LeftButton);
  ASSERT_TRUE(viewer->Logic().Searching());
  viewer->close();
  EXPECT_FALSE(viewer->isVisible());
}

// A large copy runs on a worker while the window goes on: its progress
// shows under the text, the clipboard gets the text when done, and Esc, in
// the pane or anywhere in the window, stops it without closing the window.
TEST_F(Viewer, ALargeCopyShowsItsProgressFillsTheClipboardWhenDoneAndEscStopsIt) {
  std::string text;
  // Builds a little over 4 MiB, enough for the copy to be still running when the key press
  // returns. CR CR LF counts as a single line end, so the copied text has no empty lines.
  for (int i = 0; text.size() < (4u << 20); ++i) text += "line " + std::to_string(i) + "\r\r\n";
  Write("06001.mon", text);
  auto viewer = Open("*.mon");
  viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
  Select(*viewer, "06001.mon");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->Logic().Indexing(); }, 60000));
  // Text left from before must not pass for the result of the copy.
  QGuiApplication::clipboard()->clear();
  viewer->Log->setFocus();
  QTest::keyClick(viewer->Log, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(viewer->Log, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(viewer->Log->Viewport().Copying());
  EXPECT_TRUE(TextStatus(*viewer).starts_with("Copying: ")) << TextStatus(*viewer);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->Log->Viewport().Copying(); }, 60000));
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith("line 0\nline 1\n")) << copied.left(40).toStdString();
  // Line ends stand between the copied lines and not after the last, so there is one fewer than
  // there are lines.
  EXPECT_EQ(copied.count('\n'), static_cast<qsizetype>(viewer->Log->LineCount() - 1));
  EXPECT_EQ(TextStatus(*viewer), "");

  for (QWidget* target : {static_cast<QWidget*>(viewer->Log), static_cast<QWidget*>(viewer->SearchText)}) {
    QTest::keyClick(viewer->Log, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(viewer->Log->Viewport().Copying());
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(viewer->Log->Viewport().Copying());
    EXPECT_EQ(TextStatus(*viewer), "");
    EXPECT_TRUE(viewer->isVisible());
  }
  // A window closed while a copy runs stops it first.
  QTest::keyClick(viewer->Log, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(viewer->Log->Viewport().Copying());
  // Destroys the viewer in the middle of the copy; the test passes if this returns cleanly.
  viewer.reset();
}

// A large job index shows its first rows at once and grows as it is read;
// Esc stops the reading, keeping the rows read and the window.
TEST_F(Viewer, ALargeJobListGrowsAsItIsReadAndEscStopsTheReading) {
  // Job n covers the bytes 2n to 2n + 2, one "a\n" of the printout below, so 20000 jobs need 40000
  // bytes.
  const auto index = [](int jobs, const std::string& peer) {
    std::string text = "#orvel-jobs\t1\r\n";
    for (int job = 0; job < jobs; ++job)
      text += std::to_string(2 * job) + "\t" + std::to_string(2 * job + 2) +
              "\t2\t2026-12-15T10:42:03.250+01:00\t2026-12-15T10:42:03.900+01:00\t" + peer + "\tclosed\t" +
              std::string(32, 'a') + "\r\n";
    return text;
  };
  std::string printout;
  for (int job = 0; job < 20000; ++job) printout += "a\n";
  Write("06003.mon", printout);
  Write("06003.jobs", index(20000, "10.0.0.7:1025"));
  auto viewer = Open("*.mon");
  viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
  Select(*viewer, "06003.mon");
  // Selecting returns while the index is still being read, so 20000 jobs have to be more than is
  // read at once.
  ASSERT_TRUE(viewer->Logic().ReadingJobs());
  EXPECT_GT(viewer->Jobs->model()->rowCount(), 0) << "the first rows at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->Logic().ReadingJobs(); }, 60000));
  EXPECT_EQ(viewer->Jobs->model()->rowCount(), 20000);

  // These 19999 jobs end at byte 39998, still inside the printout, so the index is read and not
  // ignored.
  Write("06003.jobs", index(19999, "10.0.0.8:1025"));  // shorter: read anew
  viewer->Refresh->click();
  ASSERT_TRUE(viewer->Logic().ReadingJobs());
  QTest::keyClick(viewer->Jobs, Qt::Key_Escape);
  EXPECT_FALSE(viewer->Logic().ReadingJobs());
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_TRUE(TextStatus(*viewer).starts_with("Reading jobs stopped: ")) << TextStatus(*viewer);
  EXPECT_GT(viewer->Jobs->model()->rowCount(), 0);
}

TEST_F(Viewer, TabsLineUpFormFeedsBreakPagesAndEscapeSequencesCanShowAsTokens) {
  // The literal is split before "E" because E is a hexadecimal digit and would otherwise become
  // part of the escape.
  const char text[] = "name\tqty\tprice\r\nwidget\t12\t4.50\r\npage one\fpage two\r\n\x1B@\x1B(s10Hbold\x1B" "E\0end\r\n";
  // Taking the size of the array keeps the NUL inside the text; the 1 taken off is the terminator.
  Write("06000.mon", std::string(text, sizeof text - 1));
  auto viewer = Open("*.mon");
  viewer->resize(900, 400);
  viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
  Select(*viewer, "06000.mon");
  // Tabs fill up to columns 8 and 16: "name" gets 4 spaces and "widget" 2. The form feed ends a
  // line as a line break does.
  EXPECT_EQ(Pane(*viewer), (std::vector<std::string>{"name    qty     price", "widget  12      4.50", "page one",
                                                     "page two", "␛@␛(s10Hbold␛E␀end"}));
  QTest::mouseClick(viewer->EscTokens, Qt::LeftButton);
  EXPECT_EQ(Pane(*viewer).back(), "‹ESC @›‹ESC (s10H›bold‹ESC E›␀end");

  // The page break is a rule across the whole pane under "page one".
  const QImage image = viewer->Log->viewport()->grab().toImage();
  const int lineHeight = QFontMetrics(viewer->Log->font()).lineSpacing();
  const QRgb background = viewer->Log->viewport()->palette().color(QPalette::Base).rgb();
  // Counts the pixels in the right half that differ from the background. The short texts do not
  // reach that far, so ink there comes from the rule.
  const auto inkAt = [&](int y) {
    int ink = 0;
    for (int x = image.width() / 2; x < image.width(); ++x) ink += image.pixel(x, y) != background;
    return ink;
  };
  // The text starts 2 pixels down, so this is the last pixel row of the third line, "page one". An
  // eighth of the width is a quarter of the half that is counted, so a rule drawn with gaps passes
  // too. The same row one line higher must be empty.
  EXPECT_GT(inkAt(2 + 3 * lineHeight - 1), image.width() / 8);
  EXPECT_EQ(inkAt(2 + 2 * lineHeight - 1), 0);
}

}  // namespace
}  // namespace orvel::test
