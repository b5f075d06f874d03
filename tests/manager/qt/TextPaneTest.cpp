// The viewer's text pane: what it paints and how far it scrolls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <stdexcept>

#include "manager/qt/TextPane.h"
#include "tests/manager/qt/QtTestSupport.h"

namespace orvel::test {
namespace {

// Renders the viewport into an image and looks for a pixel that differs from the Base colour.
// Grabbing paints the widget, so no wait for a paint event is needed.
bool HasInk(TTextPane& pane) {
  const QImage image = pane.viewport()->grab().toImage();
  const QRgb background = pane.viewport()->palette().color(QPalette::Base).rgb();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) return true;
  return false;
}

TEST(TextPane, PaintsOnlyWhenThereIsText) {
  TTextPane pane;
  pane.resize(300, 200);
  pane.show();
  EXPECT_FALSE(HasInk(pane));
  pane.SetBytes("XXXXXXXX\r\n");
  EXPECT_TRUE(HasInk(pane));
  pane.Clear();
  EXPECT_FALSE(HasInk(pane));
}

TEST(TextPane, ScrollsToTheLastLineAndTheEndOfTheLongestLine) {
  TTextPane pane;
  pane.resize(300, 200);
  pane.show();
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\r\n";
  // The last line has no line end and still counts: 1000 numbered lines and this one make 1001. At
  // 500 characters it is also the longest, which sets the horizontal range.
  text += std::string(500, 'x');
  pane.SetBytes(text);
  ASSERT_EQ(pane.LineCount(), 1001u);

  QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
  const QScrollBar* vertical = pane.verticalScrollBar();
  // Value plus page step is the line just past the last one visible, so equality means that the
  // last line sits at the bottom with no empty rows below it.
  EXPECT_EQ(static_cast<std::size_t>(vertical->value() + vertical->pageStep()), pane.LineCount());
  QTest::keyClick(&pane, Qt::Key_End);
  const QScrollBar* horizontal = pane.horizontalScrollBar();
  // The horizontal bar counts characters, so its end is the 500 of the longest line.
  EXPECT_EQ(horizontal->value() + horizontal->pageStep(), 500);
  EXPECT_TRUE(HasInk(pane));

  QTest::keyClick(&pane, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(pane.TopLine(), 0u);
  // A touchpad's small wheel deltas reach the pane and add up.
  for (int i = 0; i < 4; ++i) {
    QWheelEvent wheel(QPointF(50, 50), pane.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -30),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pane.viewport(), &wheel);
  }
  // Each delta of -30 is a quarter of a wheel notch of 120. Four make one notch, which scrolls
  // three lines; if each were rounded alone, the pane would not move.
  EXPECT_EQ(pane.TopLine(), 3u);
  pane.AppendLine("appended");
  // The 1001 earlier lines have the indexes 0 to 1000, so the appended one is 1001.
  EXPECT_EQ(pane.LineText(1001).toStdString(), "appended");
}

TEST(TextPane, DraggingTheMouseSelectsAndCtrlCCopiesAsShown) {
  TTextPane pane;
  pane.resize(300, 200);
  pane.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  const char text[] = "Za\xBF\xF3\xB3\xE6 first\r\nsecond\0line\r\nthird\r\n";
  // The length is passed because the text holds a zero byte, where a plain C string would end. The
  // 1 taken off is the literal's own terminator.
  pane.SetBytes(std::string(text, sizeof text - 1));
  const QFontMetrics metrics(pane.font());
  const int charWidth = metrics.horizontalAdvance(QLatin1Char('M'));
  const int lineHeight = metrics.lineSpacing();
  // From between "Za" and "żółć" on the first line to after "sec" on the second.
  const QPoint from(2 + 2 * charWidth, 2 + lineHeight / 2);
  // The 2 is the margin around the text in pixels, and the added half line aims at the middle of
  // the row.
  const QPoint to(2 + 3 * charWidth, 2 + lineHeight + lineHeight / 2);
  QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, from);
  // A move event has no button of its own; the left button is given as held, which makes the move
  // a drag.
  QMouseEvent move(QEvent::MouseMove, to, pane.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(pane.viewport(), &move);
  QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, to);
  // The bytes are decoded as Windows-1250, and the line end between the two lines becomes a single
  // \n.
  EXPECT_EQ(pane.SelectedText().toStdString(), "żółć first\nsec");

  QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
  // The zero byte is shown and copied as its picture, and the final line end adds no empty line.
  EXPECT_EQ(pane.SelectedText().toStdString(), "Zażółć first\nsecond␀line\nthird");
  QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), pane.SelectedText());

  // New content drops the selection, whose positions belonged to the old text.
  pane.SetBytes("new text");
  EXPECT_TRUE(pane.SelectedText().isEmpty());
}

// A pane whose widget fails on request where the viewport calls it: setting
// the scroll bars, which a paint does when it finds a wider line, and the
// repaint that keys and the mouse ask for.
class TFailingPane final : public TTextPane {
 public:
  // Both flags start off, so the pane behaves as usual until a case sets one.
  bool FailScrollBars = false;
  bool FailRepaint = false;

 private:
  void Repaint() override {
    if (FailRepaint) throw std::runtime_error("repaint failed");
    TTextPane::Repaint();
  }
  void ShowScrollBars(const TScrollBarState& vertical, const TScrollBarState& horizontal) override {
    if (FailScrollBars) throw std::runtime_error("scroll bars failed");
    TTextPane::ShowScrollBars(vertical, horizontal);
  }
};

TEST(TextPane, AFailureInAPaintKeyOrMouseHandlerGoesToTheErrorBoxAndThePaneGoesOn) {
  TFailingPane pane;
  pane.resize(300, 200);
  pane.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
  // The first paint finds the first line, tabs, wider than its bytes and
  // widens the horizontal scroll bar.
  std::string text = std::string(10, '\t') + "|";
  // The further lines make the text taller than the pane, so the jump to the end below really
  // scrolls.
  for (int i = 0; i < 100; ++i) text += "\r\nline " + std::to_string(i);
  pane.SetBytes(text);
  const QPoint inside(20, 20);
  const struct {
    const char* name;
    // Points to the flag that the case sets, so one loop can serve both kinds of failure.
    bool TFailingPane::*failure;
    std::function<void()> handle;
    const char* shown;
  } cases[] = {
      {"paint", &TFailingPane::FailScrollBars, [&] { pane.viewport()->grab(); }, "scroll bars failed."},
      {"key", &TFailingPane::FailRepaint, [&] { QTest::keyClick(&pane, Qt::Key_Down); }, "repaint failed."},
      {"mouse", &TFailingPane::FailRepaint,
       [&] {
         QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, inside);
         QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, inside);
       },
       "repaint failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pane.*c.failure = true;
    // Armed before the handler runs, since the box may open inside it and would block there with
    // nobody to answer.
    const auto box = AnswerNextMessageBox(QMessageBox::Ok);
    c.handle();
    // Cleared straight after the handler, so that later paints and repaints, also those while
    // waiting for the box, succeed again.
    pane.*c.failure = false;
    // A paint's box waits until the paint is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->Seen; }, 5000));
    // The box shows the exception's text with a full stop added.
    EXPECT_EQ(box->Text.toStdString(), c.shown);
    EXPECT_EQ(box->Icon, QMessageBox::Critical);
  }
  EXPECT_TRUE(pane.isVisible());
  // After all three failures the pane still takes keys, scrolls to its last line and paints.
  QTest::keyClick(&pane, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(pane.TopLine() + pane.Viewport().VisibleLines(), pane.LineCount());
  EXPECT_TRUE(HasInk(pane));
}

}  // namespace
}  // namespace orvel::test
