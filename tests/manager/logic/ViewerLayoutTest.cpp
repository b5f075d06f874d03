// The viewer's window laid out from its description, as both toolkits place
// it: who gets the room, what fits, and where the splitters stop.

#include <gtest/gtest.h>

#include <algorithm>

#include "manager/FormDescriptions.h"
#include "manager/ViewerLayout.h"

namespace orvel::test {
namespace {

// Checks the viewer's window layout as plain arithmetic, without creating a widget. Request packs
// a client size and fixed text widths into a request, LayOutViewer turns it into pixel boxes, and
// the tests compare the edges of those boxes with each other and with kForm. A finished layout is
// also the input of ViewerSplitterAt and DraggedWidth, which the splitter tests call with mouse
// positions. Expected values are mostly computed from kForm, so a changed form constant moves both
// sides of a comparison.
constexpr TViewerFormDescription kForm = kViewerForm;

// The tools' texts about as wide as "MS Sans Serif" at 13 pixels draws them.
constexpr std::array<int, kViewerToolCount> kToolTexts{70, 45, 25, 58, 112, 55, 72};
// The job list's columns and scroll bar.
constexpr int kJobsContent = 480;
// A character of the text pane's font.
constexpr int kCharWidth = 8;

// ListWidth and JobsWidth stay at their defaults, which lets the layout pick those widths. A test
// that stands for an operator's own choice sets the field on the returned copy.
TViewerLayoutRequest Request(int width, int height, bool jobsShown) {
  TViewerLayoutRequest request;
  request.ClientWidth = width;
  request.ClientHeight = height;
  request.JobsShown = jobsShown;
  request.JobsContentWidth = kJobsContent;
  request.ToolTextWidths = kToolTexts;
  return request;
}

// Gives the first pixel past the box: Left 10 and Width 5 cover pixels 10 to 14 and give 15. Two
// boxes therefore touch without a gap exactly when Right of one equals Left of the next.
int Right(const TPixelBox& box) { return box.Left + box.Width; }

TEST(ViewerLayout, TheTextPaneGetsTheRoomAndEveryToolFitsItsText) {
  for (const int width : {kForm.Width, 1280}) {
    SCOPED_TRACE(width);
    const TViewerLayout layout = LayOutViewer(Request(width, kForm.Height, true));
    EXPECT_GT(layout.Log.Width, layout.Jobs.Width);
    // The form's own width is not held to 80 columns. From 1280 on the pane needs 80 * 8 + 20 =
    // 660 pixels.
    if (width >= 1280) {
      EXPECT_GE(layout.Log.Width, 80 * kCharWidth + 20) << "80 columns and a scroll bar";
    }
    EXPECT_EQ(Right(layout.Log), width);
    EXPECT_EQ(layout.Logs.Width, kForm.ListWidth);

    // Left to right without overlapping, each at least its text and padding,
    // the code page set apart, the last one inside the window.
    int left = layout.ToolPanel.Left;
    for (std::size_t tool = 0; tool < kViewerToolCount; ++tool) {
      SCOPED_TRACE(tool);
      const TPixelBox& box = layout.Tools[tool];
      // A lower bound, because the code page stands further off than Gap; its exact distance is
      // checked after the loop.
      EXPECT_GE(box.Left, left + (tool == 0 ? kForm.ToolRow.Margin : kForm.ToolRow.Gap));
      EXPECT_GE(box.Width, kToolTexts[tool] + ToolPadding(kForm.ToolRow, kViewerToolKinds[tool]));
      left = Right(box);
    }
    EXPECT_EQ(left, width - kForm.ToolRow.Margin) << "the search field takes what the others leave";
    const TPixelBox& codePage = layout.Tools[static_cast<std::size_t>(TViewerTool::CodePage)];
    // Index 3 has to be the tool directly before the code page, so a tool inserted between them
    // means changing it.
    EXPECT_EQ(codePage.Left - Right(layout.Tools[3]), kForm.ToolRow.Gap + kForm.ToolRow.GroupGap);
  }
}

TEST(ViewerLayout, ControlsFillTheWindowAroundTheSplitters) {
  const TViewerLayout layout = LayOutViewer(Request(kForm.Width, kForm.Height, true));
  const int bottom = kForm.Height - kForm.StatusHeight;
  EXPECT_EQ(Right(layout.Logs), layout.ListSplitter.Left);
  EXPECT_EQ(Right(layout.ListSplitter), layout.Jobs.Left);
  EXPECT_EQ(Right(layout.Jobs), layout.JobsSplitter.Left);
  EXPECT_EQ(Right(layout.JobsSplitter), layout.Log.Left);
  EXPECT_EQ(layout.Log.Top, kForm.ToolsHeight);
  EXPECT_EQ(layout.Log.Top + layout.Log.Height, bottom);
  EXPECT_EQ(layout.Logs.Top + layout.Logs.Height, bottom);
  EXPECT_EQ(Right(layout.StatusBar), layout.Follow.Left);
  EXPECT_EQ(Right(layout.Follow), layout.ListSplitter.Left);
  EXPECT_EQ(layout.TextStatusBar.Left, layout.Jobs.Left);
  EXPECT_EQ(Right(layout.TextStatusBar), layout.FindInAll.Left);
  EXPECT_EQ(Right(layout.FindInAll), layout.Preview.Left);
  EXPECT_EQ(Right(layout.Preview), kForm.Width);
  EXPECT_EQ(Right(layout.MoveLogFilesToArchive), Right(kForm.MoveLogFilesToArchive.Place));

  // Without jobs the text takes their room, and there is no second splitter.
  const TViewerLayout plain = LayOutViewer(Request(kForm.Width, kForm.Height, false));
  EXPECT_EQ(plain.Log.Left, layout.Jobs.Left);
  EXPECT_EQ(plain.JobsSplitter.Width, 0);
  // The point lies where the splitter was with jobs shown; a splitter of width 0 must not catch
  // the mouse there.
  EXPECT_EQ(ViewerSplitterAt(plain, layout.JobsSplitter.Left, 100), TViewerSplitter::None);
}

TEST(ViewerLayout, ANarrowWindowKeepsTheListShrinksTheSearchFieldToItsHintThenCutsTheToolRow) {
  const int row = ToolRowWidth(kToolTexts);
  const auto search = static_cast<std::size_t>(TViewerTool::SearchText);
  const int textLeft = kForm.ListWidth + kForm.SplitterWidth;
  const TViewerLayout fitting = LayOutViewer(Request(textLeft + row, 400, false));
  EXPECT_EQ(fitting.Logs.Width, kForm.ListWidth);
  EXPECT_EQ(fitting.Tools[search].Width, kToolTexts[search] + ToolPadding(kForm.ToolRow, TToolKind::Edit));
  // With 100 pixels less, the search field gives up its padding and keeps the bare text width.
  // That does not cover the shortage, so the last tool ends beyond the window's edge.
  const TViewerLayout narrower = LayOutViewer(Request(textLeft + row - 100, 400, false));
  EXPECT_EQ(narrower.Logs.Width, kForm.ListWidth);
  EXPECT_EQ(narrower.Tools[search].Width, kToolTexts[search]);
  EXPECT_GT(Right(narrower.Tools.back()), textLeft + row - 100);

  const TViewerLayout narrowest = LayOutViewer(Request(kForm.MinimumWidth, kForm.MinimumHeight, true));
  EXPECT_EQ(narrowest.Logs.Width, kForm.ListWidth);
  EXPECT_GE(narrowest.Log.Width, kForm.MinimumSideWidth);
  // A width the operator chose is kept.
  TViewerLayoutRequest chosen = Request(row + 200, 400, false);
  chosen.ListWidth = 300;
  EXPECT_EQ(LayOutViewer(chosen).Logs.Width, 300);
}

TEST(ViewerLayout, SplittersAreFoundUnderTheMouseAndStopBeforeASideGetsTooNarrow) {
  TViewerLayoutRequest request = Request(kForm.Width, kForm.Height, true);
  const TViewerLayout layout = LayOutViewer(request);
  EXPECT_EQ(ViewerSplitterAt(layout, layout.ListSplitter.Left, 300), TViewerSplitter::List);
  EXPECT_EQ(ViewerSplitterAt(layout, layout.JobsSplitter.Left + 1, 300), TViewerSplitter::Jobs);
  EXPECT_EQ(ViewerSplitterAt(layout, layout.JobsSplitter.Left, 5), TViewerSplitter::None) << "beside the tools";
  EXPECT_EQ(ViewerSplitterAt(layout, layout.Log.Left + 5, 300), TViewerSplitter::None);

  // X is the mouse position and Width the resulting width of the pane left of the splitter. The
  // list starts at 0, so 400 gives 400; the job list is measured from its own left edge, so
  // Jobs.Left + 150 gives 150. Positions too far either way stop where a side would fall below
  // MinimumSideWidth.
  const struct {
    TViewerSplitter Splitter;
    int X;
    int Width;
  } drags[] = {
      {TViewerSplitter::List, 400, 400},
      {TViewerSplitter::List, 5, kForm.MinimumSideWidth},
      {TViewerSplitter::List, kForm.Width, kForm.Width - kForm.SplitterWidth - kForm.MinimumSideWidth},
      {TViewerSplitter::Jobs, layout.Jobs.Left + 150, 150},
      {TViewerSplitter::Jobs, layout.Jobs.Left, kForm.MinimumSideWidth},
      {TViewerSplitter::Jobs, kForm.Width, kForm.Width - layout.Jobs.Left - kForm.SplitterWidth - kForm.MinimumSideWidth},
  };
  for (const auto& drag : drags) {
    SCOPED_TRACE(drag.X);
    EXPECT_EQ(DraggedWidth(layout, drag.Splitter, drag.X, kForm.Width), drag.Width);
  }
  // A dragged width takes effect by going back into the request, and the next layout keeps it.
  request.JobsWidth = 150;
  EXPECT_EQ(LayOutViewer(request).Jobs.Width, 150);
}

}  // namespace
}  // namespace orvel::test
