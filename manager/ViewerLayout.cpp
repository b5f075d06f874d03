/*
 * Computes the pixel boxes of the viewer's controls from the client size, measured text widths and
 * any widths the operator dragged; it touches no window. LayOutViewer works from left to right:
 * the list column is sized first, the text pane gets what remains, and the tool row, job list and
 * bottom bar divide that pane. ViewerSplitterAt and DraggedWidth take the finished layout and turn
 * a mouse position into a splitter and then into a new width for the next request.
 */
#include "manager/ViewerLayout.h"

#include <algorithm>

#include "manager/LogViewerLogic.h"
#include "manager/PreviewFormDescription.h"
#include "manager/PrintoutsSearchForm.h"

namespace orvel {
namespace {

constexpr TViewerFormDescription kForm = kViewerForm;
constexpr TToolRowMetrics kRow = kForm.ToolRow;

TToolKind KindOf(std::size_t tool) { return kViewerToolKinds[tool]; }

int FixedToolWidth(std::size_t tool, int textWidth) { return textWidth + ToolPadding(kRow, KindOf(tool)); }

TPixelBox ToolBox(std::size_t tool, int left, int width) {
  const TToolKind kind = KindOf(tool);
  if (kind == TToolKind::Edit) return {left, kRow.EditTop, width, kRow.EditHeight};
  return {left, kRow.ButtonTop, width, kind == TToolKind::DropDown ? kRow.DropDownListHeight : kRow.ButtonHeight};
}

// The right and bottom edges lie outside, so boxes that touch share no pixel and a box of no width
// contains nothing.
bool Contains(const TPixelBox& box, int x, int y) {
  return x >= box.Left && x < box.Left + box.Width && y >= box.Top && y < box.Top + box.Height;
}

// The list keeps the width its buttons need until the operator drags it.
int ListWidthOf(const TViewerLayoutRequest& request) {
  const int wanted = request.ListWidth.value_or(kForm.ListWidth);
  // The lower bound is applied last, so a negative client width still gives 0.
  return std::max(0, std::min(SplitterPosition(wanted, request.ClientWidth), request.ClientWidth));
}

int JobsWidthOf(const TViewerLayoutRequest& request, int textWidth) {
  if (!request.JobsShown) return 0;
  // The percentage caps only the width taken from the content; a width the operator dragged may go
  // beyond it, up to the pane less its splitter.
  const int share = (textWidth - kForm.SplitterWidth) * kForm.JobsMostPercent / 100;
  const int wanted = request.JobsWidth.value_or(std::min(request.JobsContentWidth, share));
  return std::max(0, std::min(SplitterPosition(wanted, textWidth), textWidth - kForm.SplitterWidth));
}

void LayOutTools(TViewerLayout& layout, const TViewerLayoutRequest& request, int left, int width) {
  const auto search = static_cast<std::size_t>(TViewerTool::SearchText);
  const auto codePage = static_cast<std::size_t>(TViewerTool::CodePage);
  // Too narrow a window shrinks the search field to its hint, then cuts the
  // row off at the right.
  const int spare = width - ToolRowWidth(request.ToolTextWidths);
  // Spare room goes to the search field alone. With a text width of 100 and padding of 20, a spare
  // of 50 gives 170; a spare of -50 gives 100, not 70, and the row then runs 30 past its panel.
  const int searchWidth =
      std::max(request.ToolTextWidths[search], FixedToolWidth(search, request.ToolTextWidths[search]) + spare);
  int x = left + kRow.Margin;
  for (std::size_t tool = 0; tool < kViewerToolCount; ++tool) {
    if (tool == codePage) x += kRow.GroupGap;
    const int toolWidth = tool == search ? searchWidth : FixedToolWidth(tool, request.ToolTextWidths[tool]);
    layout.Tools[tool] = ToolBox(tool, x, toolWidth);
    x += toolWidth + kRow.Gap;
  }
}

}  // namespace

// The width at which the row fits exactly. It has to count the same margins, gaps and tool widths
// that LayOutTools steps over, or the spare room worked out there is wrong and the last tool
// misses the right margin.
int ToolRowWidth(const std::array<int, kViewerToolCount>& toolTextWidths) {
  int width = 2 * kRow.Margin + kRow.GroupGap + static_cast<int>(kViewerToolCount - 1) * kRow.Gap;
  for (std::size_t tool = 0; tool < kViewerToolCount; ++tool) width += FixedToolWidth(tool, toolTextWidths[tool]);
  return width;
}

// The code page tool returns the name of every choice, in the order of CodePageChoices, where the
// other tools return a single text. A value without a case gets an empty list.
std::vector<std::string> ViewerToolTexts(TViewerTool tool) {
  switch (tool) {
    case TViewerTool::SearchText: return {kForm.SearchCue};
    case TViewerTool::FindPrevious: return {kForm.FindPrevious};
    case TViewerTool::FindNext: return {kForm.FindNext};
    case TViewerTool::MatchCase: return {kForm.MatchCase};
    case TViewerTool::CodePage: {
      std::vector<std::string> names;
      for (const TCodePageChoice& choice : CodePageChoices()) names.emplace_back(choice.Name);
      return names;
    }
    case TViewerTool::EscTokens: return {kForm.EscTokens};
    case TViewerTool::SaveJob: return {kForm.SaveJob};
  }
  return {};
}

TViewerLayout LayOutViewer(const TViewerLayoutRequest& request) {
  const int width = std::max(0, request.ClientWidth);
  const int height = std::max(0, request.ClientHeight);
  const int split = kForm.SplitterWidth;
  const int status = kForm.StatusHeight;
  const int listWidth = ListWidthOf(request);
  TViewerLayout layout;

  layout.ButtonPanel = {0, 0, listWidth, kForm.ButtonPanelHeight};
  layout.Refresh = kForm.Refresh.Place;
  // The archive button keeps its right margin as the list widens.
  const TPixelBox archive = kForm.MoveLogFilesToArchive.Place;
  // Taken from the form's design width. If the button starts at 110 and is 80 wide in a list of
  // 200, the margin is 10; a list of 260 then makes the button 140 wide, ending at 250.
  const int archiveMargin = kForm.ListWidth - archive.Left - archive.Width;
  layout.MoveLogFilesToArchive = {archive.Left, archive.Top, std::max(0, listWidth - archive.Left - archiveMargin),
                                  archive.Height};
  layout.Logs = {0, kForm.ButtonPanelHeight, listWidth, std::max(0, height - kForm.ButtonPanelHeight - status)};
  // The Follow box takes its width first and the status bar gets the rest, down to 0, so together
  // they fill the list column exactly.
  const int followWidth = std::min(kForm.FollowWidth, listWidth);
  layout.StatusBar = {0, height - status, listWidth - followWidth, status};
  layout.Follow = {listWidth - followWidth, height - status, followWidth, status};
  layout.ListSplitter = {listWidth, 0, split, height};

  // Held to the client width so that the text pane is never negative: with a width of 300, a list
  // of 298 and a splitter of 4, the pane starts at 300 and is 0 wide.
  const int textLeft = std::min(width, listWidth + split);
  const int textWidth = width - textLeft;
  const int textHeight = std::max(0, height - kForm.ToolsHeight - status);
  layout.ToolPanel = {textLeft, 0, textWidth, kForm.ToolsHeight};
  LayOutTools(layout, request, textLeft, textWidth);
  const int jobsWidth = JobsWidthOf(request, textWidth);
  int paneLeft = textLeft;
  // Without a job list its two boxes are left as TViewerLayout creates them, and the log starts at
  // the pane's left edge.
  if (request.JobsShown) {
    layout.Jobs = {textLeft, kForm.ToolsHeight, jobsWidth, textHeight};
    layout.JobsSplitter = {textLeft + jobsWidth, kForm.ToolsHeight, split, textHeight};
    paneLeft += jobsWidth + split;
  }
  // A pane narrower than the jobs splitter puts paneLeft beyond the client width, hence the lower
  // bound of 0.
  layout.Log = {paneLeft, kForm.ToolsHeight, std::max(0, width - paneLeft), textHeight};
  // The preview button is served first, then the search button, and the status text gets what is
  // left. In a pane of 150 with buttons of 100 each, they get 100, 50 and 0.
  const int previewWidth = std::min(kPreviewForm.ViewerButtonWidth, textWidth);
  const int findWidth = std::min(kPrintoutsSearchForm.ViewerButtonWidth, textWidth - previewWidth);
  const int statusWidth = textWidth - previewWidth - findWidth;
  layout.TextStatusBar = {textLeft, height - status, statusWidth, status};
  layout.FindInAll = {textLeft + statusWidth, height - status, findWidth, status};
  layout.Preview = {width - previewWidth, height - status, previewWidth, status};
  return layout;
}

TViewerSplitter ViewerSplitterAt(const TViewerLayout& layout, int x, int y) {
  if (Contains(layout.ListSplitter, x, y)) return TViewerSplitter::List;
  if (Contains(layout.JobsSplitter, x, y)) return TViewerSplitter::Jobs;
  return TViewerSplitter::None;
}

// The jobs width is measured from the text pane's left edge, so x is shifted first: with the list
// splitter at 200 and 4 wide, x = 354 asks for 150. Any splitter other than List is treated as
// Jobs, so None has to be ruled out by the caller.
int DraggedWidth(const TViewerLayout& layout, TViewerSplitter splitter, int x, int clientWidth) {
  if (splitter == TViewerSplitter::List) return SplitterPosition(x, clientWidth);
  const int textLeft = layout.ListSplitter.Left + layout.ListSplitter.Width;
  return SplitterPosition(x - textLeft, clientWidth - textLeft);
}

}  // namespace orvel
