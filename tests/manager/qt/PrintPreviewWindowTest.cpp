// The preview window on the offscreen platform: built from its description,
// paging and zooming a job's pages as the logic decides, drawing them,
// printing them through Qt's printer and saving them as PDF while the window
// goes on; and the viewer's way into it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "manager/PreviewFormDescription.h"
#include "manager/qt/OrvelServerLogViewer.h"
#include "manager/qt/PagePainter.h"
#include "manager/qt/PrintPreviewWindow.h"
#include "tests/manager/qt/QtTestSupport.h"
#include "tests/support/TempDir.h"

namespace orvel::test {
namespace {

// Two ESC/P pages: Polish letters in bold (code page 852), a bit image, then
// a form feed and a second page.
const std::string kTwoPages = std::string("\x1b@\x1bt\x01\x1bR\x00", 8) + "\x1b" "EZa\xbe\xa2\x88\x86\x1b" "F\r\n" +
                              std::string("\x1b*\x00\x08\x00", 5) + std::string(8, '\xff') + "\r\n\fpage two\r\n";

// Reads the label's text afresh on every call, so the waits below can poll it until the window
// reaches a page. The cast result is used unchecked: PageStatus has to stay a QLabel.
std::string Status(const TPrintPreviewWindow& window) {
  return qobject_cast<QLabel*>(window.Control("PageStatus"))->text().toStdString();
}

// How many of the image's pixels are darker than light grey.
int DarkPixels(const QImage& image) {
  // Each comparison adds 0 or 1. qGray runs from 0 for black to 255 for white, so a pixel at 159
  // counts and one at 160 does not.
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 160;
  return dark;
}

class PreviewWindow : public testing::Test {
 protected:
  // Writes the bytes into the fixture's directory and describes them as a subject. The directory
  // part gets a trailing slash. With std::nullopt as the third value, the job line reads "the
  // whole file".
  TPreviewSubject WholeFile(const std::string& name, const std::string& bytes) {
    WriteAll(dir.File(name), bytes);
    return {dir.Path().string() + "/", name, std::nullopt, 0};
  }

  // GoogleTest builds a new fixture for every test, so the tests can reuse names such as 06000.mon
  // without meeting each other's files.
  TempDir dir;
};

TEST_F(PreviewWindow, BuildsItsControlsFromTheDescriptionAndPagesThroughTheJob) {
  TPrintPreviewWindow window(WholeFile("06000.mon", kTwoPages), {});
  window.Logic().Open();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (const TPreviewControl& control : kPreviewForm.Controls) {
    SCOPED_TRACE(control.Name);
    QWidget* widget = window.Control(control.Name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(control.Place.Left, control.Place.Top, control.Place.Width, control.Place.Height));
    // The cast gives null for labels, lists and other widgets, so captions are compared on push
    // buttons alone.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_EQ(button->text().toStdString(), control.Caption);
    }
  }
  EXPECT_EQ(qobject_cast<QComboBox*>(window.Control("Zoom"))->count(),
            static_cast<int>(TPrintPreviewLogic::ZoomChoices().size()));
  // The page count is waited for, not read at once; the checks below rely on page 1 of 2 being
  // shown.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status(window) == "Page 1 of 2"; })) << Status(window);
  EXPECT_EQ(window.windowTitle(), "Preview of 06000.mon");
  EXPECT_EQ(window.JobLine()->text(), "06000.mon, the whole file, port 6000, ESC/P, A4");
  EXPECT_FALSE(window.Control("Previous")->isEnabled());
  EXPECT_TRUE(window.Control("Next")->isEnabled());
  EXPECT_TRUE(window.Control("SavePdf")->isEnabled());
  // The page is drawn: text and the bit image darken it.
  const QImage first = window.PageArea()->widget()->grab().toImage();
  EXPECT_GT(DarkPixels(first), 50);

  QTest::mouseClick(qobject_cast<QPushButton*>(window.Control("Next")), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status(window) == "Page 2 of 2"; })) << Status(window);
  EXPECT_FALSE(window.Control("Next")->isEnabled());
  EXPECT_TRUE(window.Control("Previous")->isEnabled());

  // 100 %: A4's 8.27 inches at 96 dots per inch, with the margins.
  auto* zoom = qobject_cast<QComboBox*>(window.Control("Zoom"));
  zoom->setCurrentIndex(3);
  // Qt sends activated when a user picks an entry, not when setCurrentIndex is called, so the
  // signal is emitted by hand.
  emit zoom->activated(3);
  // A4 is 210 mm wide: 210 / 25.4 * 96 = 793.7, rounded to 794. The margin counts twice, for left
  // and right.
  EXPECT_EQ(window.PageArea()->widget()->width(), 794 + 2 * kPreviewForm.SheetMargin);
  QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(zoom->currentIndex(), 4);
}

TEST_F(PreviewWindow, PrintsTheChosenPagesAtThePrintersResolutionWithTheirText) {
  const std::string pdf = dir.File("printed.pdf");
  // Prints the two-page job to the PDF and returns the number of pages printed. A range of 0 to 0
  // is Qt's way to ask for the whole document. Both calls write the same file, so its text has to
  // be read before the next print.
  const auto print = [&](int from, int to) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setFromTo(from, to);
    render::RenderOptions options;
    // The four bytes after "Za" in kTwoPages have to be read through code page 852 to come out as
    // the "żółć" expected below.
    options.emulation.table = render::CharacterTable::Pc852;
    TPagePass pages([](const TByteSink& sink) -> std::optional<std::string> {
      sink(kTwoPages);
      return std::nullopt;
    }, options);
    return PrintPages(printer, pages);
  };
  // Extracts the text with the external pdftotext, where "-" sends it to standard output. The
  // match shows that the pages carry real characters, not just a picture of them. simplified()
  // turns line ends and page breaks into single spaces, hence "Zażółć page two" on one line.
  const auto text = [&] {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {QString::fromStdString(pdf), "-"});
    EXPECT_TRUE(pdftotext.waitForFinished());
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified().toStdString();
  };
  EXPECT_EQ(print(0, 0), 2);
  EXPECT_EQ(text(), "Zażółć page two");
  EXPECT_EQ(print(2, 2), 1);
  EXPECT_EQ(text(), "page two");
}

TEST_F(PreviewWindow, SavesAsPdfWhileTheWindowAnswersAndEscStopsTheSaving) {
  std::string job;
  // Every page ends with a form feed, and the last one adds no empty page: the count stays at
  // 1500. The job has to be long enough for the saving to be still running when the checks after
  // save() are made.
  for (int page = 1; page <= 1500; ++page) job += "page " + std::to_string(page) + "\r\n\f";
  TPrintPreviewWindow window(WholeFile("06000.mon", job), {});
  window.Logic().Open();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status(window) == "Page 1 of 1500"; }, 20000)) << Status(window);
  const std::string pdf = dir.File("saved.pdf");
  // The dialog's answer is arranged before the click, because the checks right after save() expect
  // the file to be chosen already.
  const auto save = [&] {
    WhenModalWindowOpens([&](QWidget* modal) { EXPECT_TRUE(ChooseFile(*qobject_cast<QFileDialog*>(modal), pdf)); });
    QTest::mouseClick(qobject_cast<QPushButton*>(window.Control("SavePdf")), Qt::LeftButton);
  };
  const auto notes = [&] { return window.Notes()->text().toStdString(); };

  save();
  // rfind with position 0 tests for a prefix; the page number that follows depends on how far the
  // saving has come.
  EXPECT_EQ(notes().rfind("Saving page ", 0), 0u) << notes();
  EXPECT_FALSE(window.Control("SavePdf")->isEnabled());
  // Esc has two meanings: during a saving it stops that and leaves the window open, as here; with
  // no saving running it closes the window, as at the end of the test.
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(notes(), "Saving stopped: no file was written");
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));

  save();
  // Paging goes on while the pages are saved.
  QTest::mouseClick(qobject_cast<QPushButton*>(window.Control("Next")), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status(window) == "Page 2 of 1500"; }));
  // The wait runs the event loop, which lets the saving go on. The file is read only after this
  // note appears.
  ASSERT_TRUE(QTest::qWaitFor([&] { return notes() == "Saved 1500 pages to " + pdf; }, 60000)) << notes();
  EXPECT_EQ(ReadAll(pdf).substr(0, 5), "%PDF-");
  EXPECT_TRUE(window.Control("SavePdf")->isEnabled());
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(PreviewWindow, TheViewerOpensItForAPrintoutWithoutJobsByButtonAndKey) {
  WriteAll(dir.File("06001.mon"), "one page\r\n");
  // The settings live in a directory of their own, apart from the logs the viewer lists.
  TempDir settings;
  TTCPServerLogViewer viewer(TLogViewerSettings{dir.Path().string() + "/", settings.File("settings.ini")});
  viewer.Logic().Open("*.mon");
  viewer.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
  EXPECT_FALSE(viewer.Preview->isEnabled());
  viewer.Logs->setCurrentRow(0);
  EXPECT_TRUE(viewer.Preview->isEnabled());
  // The key first: the offscreen platform does not make the viewer active
  // again once a modal window closed.
  for (const bool byKey : {true, false}) {
    // Declared inside the loop so that a pass in which no window opens compares an empty title and
    // fails, instead of passing on the title of the pass before.
    QString title;
    WhenModalWindowOpens([&](QWidget* modal) {
      title = modal->windowTitle();
      qobject_cast<QDialog*>(modal)->reject();
    });
    if (byKey)
      QTest::keyClick(&viewer, Qt::Key_P, Qt::ControlModifier);
    else
      QTest::mouseClick(viewer.Preview, Qt::LeftButton);
    EXPECT_EQ(title, "Preview of 06001.mon") << byKey;
  }
}

}  // namespace
}  // namespace orvel::test
