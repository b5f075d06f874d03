// The "Find in all printouts" window through its widgets: opened from the
// printout viewer by Ctrl+Shift+F, a search shown as rows, and a chosen row
// shown in the viewer at its match with its job selected.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "common/OrvelJobIndexFormat.h"
#include "manager/qt/OrvelServerLogViewer.h"
#include "manager/qt/PrintoutsSearchWindow.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

TEST(PrintoutsSearchWindow, OpensFromThePrintoutViewerAndShowsAChosenRowThere) {
  TempDir dir;
  TempDir settings;
  // "first" and "second" with their line ends take 7 and 8 bytes, so "invoice" starts at byte 15
  // of the 34 in the file. The expected match offset depends on this.
  const std::string text = "first\r\nsecond\r\ninvoice 2026/1187\r\n";
  WriteAll(dir.File("06000.mon"), text);
  // The index splits the file at byte 7: job 0 covers bytes 0 to 7 and job 1 the other 27. The
  // sought text therefore lies in job 1, and the times, state and lengths have to stay in step
  // with the text above.
  WriteAll(dir.File("06000.jobs"),
           std::string(kJobIndexHeader) + "\r\n" +
               FormatJobLine({0, 7, 7, "2026-12-15T08:00:00.000+01:00", "2026-12-15T08:00:01.000+01:00",
                              "10.0.0.31:1025", "closed", std::string(32, 'a'), std::nullopt}) +
               "\r\n" +
               FormatJobLine({7, text.size(), text.size() - 7, "2026-12-15T09:00:00.000+01:00",
                              "2026-12-15T09:00:01.000+01:00", "10.0.0.7:1025", "timeout", std::string(32, 'b'),
                              std::nullopt}) +
               "\r\n");
  // A second printout without a match, so the single row expected below also shows that the search
  // adds no row for it.
  WriteAll(dir.File("06001.mon"), "nothing\r\n");
  TTCPServerLogViewer viewer(TLogViewerSettings{dir.Path().string() + "/", settings.File("Manager.INI")});
  viewer.Logic().Open("*.mon");
  viewer.show();
  // Key shortcuts go to the active window, so the key press has to wait for this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
  QTest::keyClick(&viewer, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  auto* window = viewer.findChild<TPrintoutsSearchWindow*>();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->Stop->isEnabled());

  window->Needle->setText("INVOICE");
  QTest::mouseClick(window->Find, Qt::LeftButton);
  // The macro keeps running the event loop while it waits, up to ten seconds, and lets the search
  // finish and fill the rows.
  QTRY_VERIFY_WITH_TIMEOUT(window->Status->text().startsWith("Done"), 10000);
  ASSERT_EQ(window->Results->model()->rowCount(), 1);
  const auto cell = [&](int column) { return window->Results->model()->index(0, column).data().toString(); };
  EXPECT_EQ(cell(0), "06000.mon");
  EXPECT_EQ(cell(1), "2026-12-15 09:00:00");
  EXPECT_EQ(cell(4), "timeout");
  EXPECT_EQ(cell(7), "invoice 2026/1187");

  // Emits the table's own signal in place of a double click or Enter, which differ between
  // platforms.
  window->Results->activated(window->Results->model()->index(0, 0));
  EXPECT_EQ(viewer.Logs->currentRow(), 0);
  EXPECT_EQ(viewer.Logic().SelectedJob(), 1);
  ASSERT_TRUE(viewer.Logic().Document()->CurrentMatch());
  // The offset counts from the start of the file, not of the job: 7 + 8 = 15.
  EXPECT_EQ(viewer.Logic().Document()->CurrentMatch()->Offset, 15u);

  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  // The viewer's button opens the same window again, its rows kept.
  ASSERT_TRUE(viewer.FindInAll->isEnabled());
  QTest::mouseClick(viewer.FindInAll, Qt::LeftButton);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Results->model()->rowCount(), 1);
}

}  // namespace
}  // namespace orvel::test
