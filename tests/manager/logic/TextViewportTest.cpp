// The text pane's decisions, against a recording pane and canvas: scrolling
// by keys, wheel and scroll bars, hit-testing, selection and copying, and
// what a paint draws in which order.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "manager/TextSearch.h"
#include "manager/TextViewport.h"

namespace orvel::test {
namespace {

class TRecordingPane final : public ITextPaneView, public ITextCanvas {
 public:
  void Repaint() override { ++Repaints; }
  void ShowScrollBars(const TScrollBarState& vertical, const TScrollBarState& horizontal) override {
    Vertical = vertical;
    Horizontal = horizontal;
  }
  std::span<char16_t> NewClipboardText(std::size_t length) override {
    Clipboard.assign(length, u'?');
    return Clipboard;
  }
  void EndClipboardText(bool filled) override {
    if (filled) Copied.push_back(Utf8Of(Clipboard));
    Clipboard.clear();
  }
  void SetTicking(bool on) override { Ticking = on; }
  void ShowCopyStatus(const std::string& text) override { CopyStatus = text; }

  void FillMark(const TPixelRect& rect, TRgb colour) override {
    Drawn.push_back("mark " + Rect(rect) + " " + std::to_string(colour.Red) + "," + std::to_string(colour.Green) + "," +
                    std::to_string(colour.Blue));
  }
  void DrawText(int left, int top, std::u16string_view text, bool selected, const TPixelRect& clip) override {
    Drawn.push_back(std::string(selected ? "selected " : "text ") + std::to_string(left) + "," + std::to_string(top) +
                    " \"" + Utf8Of(text) + "\" in " + Rect(clip));
  }
  void DrawPageBreak(int y, int left, int right) override {
    Drawn.push_back("rule " + std::to_string(y) + " " + std::to_string(left) + ".." + std::to_string(right));
  }
  void FillSelection(const TPixelRect& rect) override { Drawn.push_back("selection " + Rect(rect)); }
  void DrawPictureLetter(int left, int top, char letter, bool selected, const TPixelRect&) override {
    Drawn.push_back(std::string(selected ? "selected " : "letter ") + std::to_string(left) + "," +
                    std::to_string(top) + " " + letter);
  }

  static std::string Rect(const TPixelRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + ".." + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
  }

  int Repaints = 0;
  std::u16string Clipboard;
  bool Ticking = false;
  std::string CopyStatus;
  TScrollBarState Vertical, Horizontal;
  std::vector<std::string> Copied;
  std::vector<std::string> Drawn;
};

// A pane of 10 by 10 pixel cells, 2 pixels of margin: 20 columns and 10
// lines on screen.
class Viewport : public ::testing::Test {
 protected:
  void Show(std::string bytes) {
    document->Assign(std::move(bytes));
    viewport.DocumentReplaced();
  }
  // Ticks as the toolkit's timer does while a long line is measured.
  void TickUntilMeasured() {
    while (document->Measuring()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      viewport.Tick();
    }
  }
  static std::string Lines(int count, const std::string& each = "line") {
    std::string text;
    for (int i = 0; i < count; ++i) text += each + "\r\n";
    return text;
  }

  std::shared_ptr<TTextDocument> document = std::make_shared<TTextDocument>();
  TRecordingPane pane;
  TTextViewport viewport{pane, document, u"\r\n"};
  void SetUp() override {
    viewport.SetCell(10, 10);
    viewport.Resize(2 * TTextViewport::kMargin + 200, TTextViewport::kMargin + 100);
  }
};

TEST_F(Viewport, KeysScrollWithinTheLinesAndColumns) {
  Show(Lines(500) + std::string(100, 'x'));
  ASSERT_EQ(viewport.VisibleLines(), 10u);
  ASSERT_EQ(viewport.VisibleColumns(), 20u);
  const struct {
    TPaneKey key;
    bool control;
    std::size_t top, left;
  } steps[] = {
      {TPaneKey::Up, false, 0, 0},        {TPaneKey::Down, false, 1, 0},      {TPaneKey::PageDown, false, 11, 0},
      {TPaneKey::PageUp, false, 1, 0},    {TPaneKey::PageUp, false, 0, 0},    {TPaneKey::End, true, 491, 0},
      {TPaneKey::Down, false, 491, 0},    {TPaneKey::End, false, 491, 80},    {TPaneKey::Right, false, 491, 80},
      {TPaneKey::Left, false, 491, 79},   {TPaneKey::Home, false, 491, 0},    {TPaneKey::Left, false, 491, 0},
      {TPaneKey::Home, true, 0, 0},
  };
  for (const auto& step : steps) {
    EXPECT_TRUE(viewport.Key(step.key, step.control));
    EXPECT_EQ(viewport.TopLine(), step.top) << static_cast<int>(step.key) << (step.control ? " with Ctrl" : "");
    EXPECT_EQ(viewport.LeftColumn(), step.left) << static_cast<int>(step.key) << (step.control ? " with Ctrl" : "");
  }
  EXPECT_EQ(pane.Vertical, (TScrollBarState{491, 10, 0}));
  EXPECT_EQ(pane.Horizontal, (TScrollBarState{80, 20, 0}));
  // Letters without Ctrl are the window's.
  EXPECT_FALSE(viewport.Key(TPaneKey::A, false));
  EXPECT_FALSE(viewport.Key(TPaneKey::C, false));
}

TEST_F(Viewport, WheelDeltasAddUpToLinesAndADirectionChangeStartsAfresh) {
  Show(Lines(500));
  const struct {
    int up;
    std::size_t top;
  } steps[] = {
      {-120, 3}, {-30, 3}, {-30, 4}, {-30, 5}, {-90, 7},  // a touchpad's small deltas
      {-10, 7},  {30, 7},  {10, 6},                       // back up: the 30 kept downwards is dropped
      {360, 0},
  };
  for (const auto& step : steps) {
    viewport.Wheel(step.up, 0);
    EXPECT_EQ(viewport.TopLine(), step.top) << step.up;
  }
  Show(std::string(100, 'x'));
  viewport.Wheel(0, 80);
  EXPECT_EQ(viewport.LeftColumn(), 2u);
}

TEST_F(Viewport, ScrollBarsMoveThePaneAndARangeBeyondAnIntIsScaled) {
  Show(Lines(500));
  viewport.VerticalScroll(TScrollAction::ToPosition, 250);
  EXPECT_EQ(viewport.TopLine(), 250u);
  viewport.VerticalScroll(TScrollAction::PageForward);
  EXPECT_EQ(viewport.TopLine(), 260u);
  viewport.VerticalScroll(TScrollAction::ToEnd);
  EXPECT_EQ(pane.Vertical, (TScrollBarState{490, 10, 490}));

  // Far beyond what an int counts: a position the line is known to reach.
  Show("short\r\n");
  const std::size_t far = std::size_t{3} << 32;
  viewport.ShowPosition(0, far);
  EXPECT_EQ(viewport.LeftColumn(), far - 6);
  EXPECT_GT(pane.Horizontal.Maximum, 0);
  EXPECT_LE(pane.Horizontal.Maximum, 1 << 30);
  EXPECT_EQ(pane.Horizontal.Position, pane.Horizontal.Maximum);
  viewport.HorizontalScroll(TScrollAction::ToStart);
  viewport.HorizontalScroll(TScrollAction::ToPosition, pane.Horizontal.Maximum);
  EXPECT_EQ(viewport.LeftColumn(), far - 6);
  viewport.HorizontalScroll(TScrollAction::ToPosition, pane.Horizontal.Maximum / 2);
  EXPECT_NEAR(static_cast<double>(viewport.LeftColumn()), static_cast<double>(far) / 2, static_cast<double>(far) / 1000);
}

// Fonts seldom hold the control pictures: the pane draws each one's letters
// in its own cell, the text around them in the cells after.
TEST_F(Viewport, EachControlCharacterIsDrawnAsItsOwnLettersInItsCell) {
  Show(std::string("\x00" "A\x1b" "BC\x7f", 6));
  pane.Drawn.clear();
  viewport.Paint(pane);
  std::string letters;
  std::vector<std::string> texts;
  for (const std::string& drawn : pane.Drawn) {
    if (drawn.starts_with("letter ")) letters += drawn.back();
    if (drawn.starts_with("text ")) texts.push_back(drawn.substr(0, drawn.find(" in ")));
  }
  EXPECT_EQ(letters, "NULESCDEL");
  EXPECT_EQ(texts, (std::vector<std::string>{"text 12,2 \"A\"", "text 32,2 \"BC\""}));
  EXPECT_EQ(pane.Drawn[0], "letter 2,2 N");
  const TLetterPlace last = PictureLetterPlace(2, 3, 10, 10);
  EXPECT_EQ(pane.Drawn[2], "letter " + std::to_string(2 + last.Left) + "," + std::to_string(2 + last.Top) + " L");
  EXPECT_GT(last.Left, 0);
  EXPECT_GT(last.Top, 0);
  EXPECT_EQ(ControlPictureName(u'A'), "");
  EXPECT_EQ(ControlPictureName(u'\u2422'), "");
}

// A line of tabs is eight times as wide as its bytes: once the pane reaches
// the end of the width known, the bar reaches the line's real end.
TEST_F(Viewport, TheScrollBarReachesTheEndOfALineWiderThanItsBytes) {
  Show(std::string(100, '\t') + "END\r\nshort");
  viewport.Paint(pane);
  viewport.HorizontalScroll(TScrollAction::ToEnd);
  viewport.Paint(pane);
  viewport.HorizontalScroll(TScrollAction::ToEnd);
  pane.Drawn.clear();
  viewport.Paint(pane);
  EXPECT_EQ(viewport.LeftColumn(), 803u - 20u);
  EXPECT_EQ(pane.Horizontal.Position, pane.Horizontal.Maximum);
  EXPECT_EQ(pane.Drawn.front(), "text 2,2 \"                 END\" in 0,2..204,12");
}

// Two bytes of UTF-8 make one character: the range is in columns, and End
// shows the line's end at once, although the line is not on screen.
TEST_F(Viewport, TheScrollBarReachesTheEndOfAUtf8LineInColumns) {
  document->SetCodePage(65001);
  std::string wide;
  for (int i = 0; i < 3000; ++i) wide += "\xC5\xBC";  // z with a dot above
  Show(Lines(20) + wide + "END");
  viewport.HorizontalScroll(TScrollAction::ToEnd);
  EXPECT_EQ(viewport.LeftColumn(), 3003u - 20u);
  viewport.ScrollToEnd();
  pane.Drawn.clear();
  viewport.Paint(pane);
  EXPECT_EQ(viewport.LeftColumn(), 3003u - 20u);
  EXPECT_NE(pane.Drawn.back().find("END\""), std::string::npos) << pane.Drawn.back();
}

// A raster image shows as one token of a few columns: End shows the end of
// the line and of the text after it, not the columns its bytes would take.
TEST_F(Viewport, WithEscapeTokensTheScrollBarEndsWhereTheWidestLineShownEnds) {
  Show("\x1B*b300000W" + std::string(300000, 'x') + "END\r\nshort");
  document->SetEscTokens(true);
  viewport.DocumentChanged();
  viewport.Paint(pane);
  TickUntilMeasured();
  viewport.Paint(pane);
  viewport.HorizontalScroll(TScrollAction::ToEnd);
  pane.Drawn.clear();
  viewport.Paint(pane);
  const TColumn width = document->LineWidth(0);
  EXPECT_LT(width, 100u);
  EXPECT_EQ(viewport.LeftColumn(), width - 20);
  EXPECT_EQ(pane.Horizontal.Position, pane.Horizontal.Maximum);
  EXPECT_EQ(pane.Drawn.at(1), "text 2,2 \"b300000W +300000\u203aEND\" in 0,2..204,12");
}

// A long line's far columns are laid out only once a worker's scan has
// come near them: meanwhile the row is empty, the status bar says how far
// the scan has come, and the scroll range grows to the line's width.
TEST_F(Viewport, ALongLineIsMeasuredOnAWorkerWhileThePaneShowsWhatIsKnown) {
  constexpr std::size_t kSize = 8 * TTextDocument::kMeasuredAtOnce;
  const struct {
    const char* name;
    std::string pattern;
    bool tokens;
    int codePage;
  } shapes[] = {
      {"ESC 0", "\x1B" "0", true, 1250},
      {"stray bytes in UTF-8", "\x91", false, 65001},
      {"Polish UTF-8", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl ", false, 65001},
      {"plain", "abc", false, 1250},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::string line;
    while (line.size() < kSize) line += shape.pattern;
    line += "END";
    Show(line + "\r\nshort");
    document->SetCodePage(shape.codePage);
    document->SetEscTokens(shape.tokens);
    viewport.DocumentChanged();
    const TColumn width = TLineLayout(shape.codePage).Width(line, shape.tokens);
    const TColumn far = width - 10;
    // Far right before anything is measured.
    viewport.ShowPosition(0, far);
    pane.Drawn.clear();
    viewport.Paint(pane);
    EXPECT_TRUE(document->Measuring());
    EXPECT_TRUE(pane.Ticking);
    EXPECT_TRUE(pane.Drawn.empty() || pane.Drawn.front().find("END") == std::string::npos);
    EXPECT_EQ(pane.CopyStatus.substr(0, 23), "Measuring a long line: ");
    TickUntilMeasured();
    EXPECT_EQ(pane.CopyStatus, "");
    pane.Drawn.clear();
    viewport.Paint(pane);
    EXPECT_FALSE(pane.Ticking);
    EXPECT_EQ(document->KnownWidth(0).Columns, width);
    EXPECT_TRUE(document->KnownWidth(0).Whole);
    const std::u16string end = TLineLayout(shape.codePage).Layout(line, shape.tokens, viewport.LeftColumn(), 23).Text;
    const auto text = std::find_if(pane.Drawn.begin(), pane.Drawn.end(), [](const std::string& drawn) { return drawn.starts_with("text "); });
    ASSERT_NE(text, pane.Drawn.end());
    EXPECT_NE(text->find(Utf8Of(end)), std::string::npos) << *text;
    viewport.HorizontalScroll(TScrollAction::ToEnd);
    EXPECT_GE(viewport.LeftColumn() + viewport.VisibleColumns(), width);
  }
}

// Turning ESC codes over while a line is measured drops the scan; the
// line is measured again in the new look.
TEST_F(Viewport, ALineMeasuredAnewAfterItsLookChanges) {
  std::string line;
  while (line.size() < 16 * TTextDocument::kMeasuredAtOnce) line += "\x1B" "0";
  Show(line);
  viewport.ShowPosition(0, line.size() - 30);
  for (const bool tokens : {true, false, true}) {
    document->SetEscTokens(tokens);
    viewport.DocumentChanged();
    viewport.Paint(pane);
  }
  TickUntilMeasured();
  EXPECT_EQ(document->KnownWidth(0).Columns, TLineLayout(1250).Width(line, true));
}

// Placing a match near the end of a long line scans nothing on the
// window's thread: the pane goes where the measure has come, and to the
// match once the worker has passed it.
TEST_F(Viewport, AMatchDeepInALongLineIsPlacedOnceTheWorkerHasMeasuredPastIt) {
  std::string line;
  while (line.size() < 16 * TTextDocument::kMeasuredAtOnce) line += "\x1B" "0";
  const std::size_t match = line.size();
  line += "NEEDLE";
  Show(line + "\r\nshort");
  document->SetEscTokens(true);
  viewport.DocumentChanged();
  const TColumn exact = TLineLayout(1250).ColumnOf(line, true, match);
  const TColumn first = document->ColumnOf(match);
  EXPECT_LT(first, exact / 2);
  EXPECT_TRUE(document->Measuring());
  viewport.ShowPosition(0, first);
  viewport.Paint(pane);
  TickUntilMeasured();
  EXPECT_LE(viewport.LeftColumn(), exact);
  EXPECT_GE(viewport.LeftColumn() + viewport.VisibleColumns(), exact + 6);
  pane.Drawn.clear();
  viewport.Paint(pane);
  EXPECT_NE(std::find_if(pane.Drawn.begin(), pane.Drawn.end(),
                         [](const std::string& drawn) { return drawn.find("0\u203aNEEDLE\"") != std::string::npos; }),
            pane.Drawn.end());
  EXPECT_EQ(document->ColumnOf(match), exact);
}

// Esc stops the measuring of a long line: what was measured stays in the
// scroll range, the status says so, and no paint measures again until End
// asks for it or the look changes.
TEST_F(Viewport, EscStopsTheMeasureOfALongLineUntilAskedAgain) {
  std::string line;
  while (line.size() < 64 * TTextDocument::kMeasuredAtOnce) line += "\x1B" "0";
  const TColumn width = TLineLayout(1250).Width(line, true);
  for (const bool byEnd : {true, false}) {
    SCOPED_TRACE(byEnd ? "End" : "look changed");
    Show(line);
    document->SetEscTokens(true);
    viewport.DocumentChanged();
    viewport.ShowPosition(0, width - 10);
    viewport.Paint(pane);
    ASSERT_TRUE(document->Measuring());
    while (document->MeasuredPercent() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(viewport.Key(TPaneKey::Escape, false));
    EXPECT_FALSE(document->Measuring());
    EXPECT_FALSE(pane.Ticking);
    EXPECT_EQ(pane.CopyStatus.substr(0, 33), "Measuring a long line stopped at ");
    EXPECT_GT(document->KnownWidth(0).Columns, 0u);
    EXPECT_GT(pane.Horizontal.Maximum, 0);
    viewport.Paint(pane);
    EXPECT_FALSE(document->Measuring());
    EXPECT_FALSE(viewport.Key(TPaneKey::Escape, false));
    if (byEnd) {
      viewport.Key(TPaneKey::End, false);
    } else {
      document->SetEscTokens(false);
      document->SetEscTokens(true);
      viewport.DocumentChanged();
    }
    viewport.Paint(pane);
    EXPECT_TRUE(document->Measuring());
    TickUntilMeasured();
    EXPECT_EQ(document->KnownWidth(0).Columns, width);
    EXPECT_EQ(pane.CopyStatus, "");
  }
}

TEST_F(Viewport, ShowPositionPutsTheLineNearTheTopAndTheColumnOnScreen) {
  Show(Lines(100, std::string(200, 'x')));
  const struct {
    std::size_t line, column, top, left;
  } cases[] = {
      {50, 5, 48, 0},      // on screen already: no sideways move
      {1, 100, 0, 94},     // off screen: a third of the screen stays left of it
      {60, 110, 58, 94},   // still on screen
      {60, 112, 58, 106},  // too near the right edge
      {99, 0, 90, 0},
  };
  for (const auto& c : cases) {
    viewport.ShowPosition(c.line, c.column);
    EXPECT_EQ(viewport.TopLine(), c.top) << c.line << ":" << c.column;
    EXPECT_EQ(viewport.LeftColumn(), c.left) << c.line << ":" << c.column;
  }
}

TEST_F(Viewport, APointFallsOnTheNearestPlaceBetweenCharacters) {
  Show("0123456789\r\nab\r\n" + std::string(100, 'z'));
  const struct {
    int x, y;
    TTextPosition at;
  } cases[] = {
      {2, 2, {0, 0}},      {6, 2, {0, 0}},    {7, 2, {0, 1}},  // halfway through a cell rounds on
      {2 + 35, 12, {1, 2}},                                    // past the line's end: its end
      {-50, -50, {0, 0}},  {50, 900, {2, 5}},                  // beyond the pane
  };
  for (const auto& c : cases) {
    const TTextPosition at = viewport.PositionAt(c.x, c.y);
    EXPECT_EQ(at, c.at) << c.x << "," << c.y;
  }
  viewport.Key(TPaneKey::End, false);
  EXPECT_EQ(viewport.PositionAt(2, 22), (TTextPosition{2, 80}));
}

TEST_F(Viewport, DraggingSelectsScrollsAtTheEdgeAndCopyHandsTheTextOn) {
  Show(Lines(30, "abcdef"));
  viewport.Copy();
  EXPECT_TRUE(pane.Copied.empty()) << "nothing selected, nothing copied";
  EXPECT_TRUE(viewport.MouseDown(2 + 20, 2));
  viewport.MouseMove(2 + 30, 200);  // below the pane
  EXPECT_EQ(viewport.TopLine(), 1u);
  viewport.MouseUp();
  viewport.MouseMove(2 + 50, 2);  // no longer selecting: nothing moves
  viewport.Key(TPaneKey::C, true);
  ASSERT_EQ(pane.Copied.size(), 1u);
  EXPECT_EQ(pane.Copied[0].substr(0, 14), "cdef\r\nabcdef\r\n");
  EXPECT_EQ(pane.Copied[0].substr(pane.Copied[0].size() - 5), "\r\nabc");

  viewport.Key(TPaneKey::A, true);
  viewport.Key(TPaneKey::Insert, true);
  EXPECT_EQ(pane.Copied.back(), Lines(30, "abcdef").substr(0, 30 * 8 - 2));
  Show("new");
  viewport.Key(TPaneKey::C, true);
  EXPECT_EQ(pane.Copied.size(), 2u) << "a new document drops the selection";

  Show("");
  EXPECT_FALSE(viewport.MouseDown(10, 10));
}

// More than a megabyte is counted and written on a worker: the window goes
// on, the status tells how far the copy has come, and the text reaches the
// clipboard when done, the same as a copy at once would give. Esc stops it.
TEST_F(Viewport, ALargeCopyRunsOnAWorkerAndEscStopsIt) {
  std::string bytes;
  for (int i = 0; bytes.size() < (3u << 20); ++i)
    bytes += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\r\n" : i % 3 == 1 ? "\t\xE4\r\n" : "\r\r\f");
  Show(bytes);
  viewport.Select({2, 3}, {document->Lines().LineCount() - 2, 4});
  const std::string wanted = Utf8Of(viewport.SelectedText());
  viewport.Copy();
  ASSERT_TRUE(viewport.Copying());
  EXPECT_TRUE(pane.Ticking);
  EXPECT_EQ(pane.CopyStatus.substr(0, 9), "Copying: ");
  EXPECT_NE(pane.CopyStatus.find("(Esc stops)"), std::string::npos);
  while (viewport.Copying()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    viewport.Tick();
  }
  ASSERT_EQ(pane.Copied.size(), 1u);
  EXPECT_TRUE(pane.Copied.back() == wanted) << "the same text as a copy at once";
  EXPECT_FALSE(pane.Ticking);
  EXPECT_EQ(pane.CopyStatus, "");

  viewport.SelectAll();
  viewport.Copy();
  viewport.Copy();  // a second copy replaces the first
  ASSERT_TRUE(viewport.Copying());
  EXPECT_TRUE(viewport.Key(TPaneKey::Escape, false));
  EXPECT_FALSE(viewport.Copying());
  EXPECT_FALSE(pane.Ticking);
  EXPECT_EQ(pane.CopyStatus, "");
  EXPECT_TRUE(pane.Clipboard.empty());
  EXPECT_FALSE(viewport.Key(TPaneKey::Escape, false)) << "with no copy Esc is the window's";
  EXPECT_EQ(pane.Copied.size(), 1u);
}

// The count stops as soon as it passes the longest text allowed: a
// selection far larger is refused without being measured to its end.
TEST_F(Viewport, ACopyTooLargeIsRefusedAtOnceSayingHowMuchMayBeCopied) {
  TTextViewport small(pane, document, u"\r\n", 1000);
  small.SetCell(10, 10);
  small.Resize(204, 102);
  Show(std::string(2u << 20, 'x'));
  small.SelectAll();
  small.Copy();
  try {
    while (small.Copying()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      small.Tick();
    }
    FAIL() << "copied";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "The selection is too large to copy: at most 1000 characters can be copied. Save job as... "
                 "writes a job of any size to a file.");
  }
  EXPECT_FALSE(small.Copying());
  EXPECT_TRUE(pane.Copied.empty());
  EXPECT_TRUE(pane.Clipboard.empty());
}

TEST_F(Viewport, EachLineDrawsMarksThenTextThenItsRuleThenTheSelection) {
  Show("ab\tc\fnext\r\n");
  document->SetJob(TByteRange{1, 20});
  viewport.Select({0, 1}, {1, 2});
  pane.Drawn.clear();
  viewport.Paint(pane);
  EXPECT_EQ(pane.Drawn, (std::vector<std::string>{
                            "mark 12,2..204,12 214,232,250",  // the job runs on past the line: to the edge
                            "text 2,2 \"ab      c\" in 0,2..204,12",
                            "rule 11 0..204",
                            "selection 12,2..92,12",
                            "selected 2,2 \"ab      c\" in 12,2..92,12",
                            "mark 2,12..204,22 214,232,250",
                            "text 2,12 \"next\" in 0,12..204,22",
                            "selection 2,12..22,22",
                            "selected 2,12 \"next\" in 2,12..22,22",
                        }));
  EXPECT_EQ(viewport.PaintedTop(), 0u);
  EXPECT_EQ(viewport.PaintedLines(), 2u);
}

TEST_F(Viewport, MarksFarLeftOfTheScreenStayOffItAndTextStartsAtTheFirstColumnShown) {
  std::string line(400, 'x');
  line.replace(300, 7, "INVOICE");
  Show(line + "\r\n");
  document->SetSearch(TTextSearch(u"invoice", document->Layout(), false));
  document->SetJob(TByteRange{0, 3});
  viewport.ShowPosition(0, 300);
  ASSERT_EQ(viewport.LeftColumn(), 294u);
  pane.Drawn.clear();
  viewport.Paint(pane);
  EXPECT_EQ(pane.Drawn, (std::vector<std::string>{"mark 62,2..132,12 255,240,120",
                                                  "text 2,2 \"xxxxxxINVOICExxxxxxxxxx\" in 0,2..204,12"}));

  // Scrolled further than a column's pixels fit in an int: the job's mark at
  // the line's start must not wrap round onto the screen.
  viewport.ShowPosition(0, std::size_t{300} << 20);
  pane.Drawn.clear();
  viewport.Paint(pane);
  EXPECT_EQ(pane.Drawn, (std::vector<std::string>{"text 2,2 \"\" in 0,2..204,12"}));
}

}  // namespace
}  // namespace orvel::test
