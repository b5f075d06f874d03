#pragma once
// The viewer's window laid out from its description: every control's box for
// an inside of a given size, where its two splitters are, and where a dragged
// splitter stops. Each toolkit measures the tools' texts in its font, places
// its controls on these boxes and forwards the mouse over a splitter here.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "manager/FormDescriptions.h"

namespace orvel {

// What the layout needs to know of the window as it is now.
struct TViewerLayoutRequest {
  int ClientWidth = 0;
  int ClientHeight = 0;
  // The width the list of files is wanted at, once dragged or stored; until
  // then the description's.
  std::optional<int> ListWidth;
  // The width the job list is wanted at, once dragged or stored; until then
  // its columns' width within its share.
  std::optional<int> JobsWidth;
  bool JobsShown = false;
  // The job list's columns, scroll bar and edges included.
  int JobsContentWidth = 0;
  // Each tool's text as the toolkit's font draws it, by TViewerTool.
  std::array<int, kViewerToolCount> ToolTextWidths{};
};

struct TViewerLayout {
  // The left side: the buttons' panel, the list, the count and Follow under it.
  TPixelBox ButtonPanel;
  TPixelBox Refresh;
  TPixelBox MoveLogFilesToArchive;
  TPixelBox Logs;
  TPixelBox StatusBar;
  TPixelBox Follow;
  // The right side: the tools above the text, the job list beside it, the
  // text's status under both.
  TPixelBox ToolPanel;
  std::array<TPixelBox, kViewerToolCount> Tools;
  // Empty while the job list is hidden.
  TPixelBox Jobs;
  TPixelBox Log;
  TPixelBox TextStatusBar;
  // The buttons at the right of the text's status: the search across every
  // printout, then the print preview.
  TPixelBox FindInAll;
  TPixelBox Preview;
  TPixelBox ListSplitter;
  // Empty while the job list is hidden.
  TPixelBox JobsSplitter;
};

TViewerLayout LayOutViewer(const TViewerLayoutRequest& request);

// The texts a tool's width comes from: the search field's hint, a button's
// or a check box's caption, every choice of the code page.
std::vector<std::string> ViewerToolTexts(TViewerTool tool);

// The row's least width: every tool at its text's width, with the gaps.
int ToolRowWidth(const std::array<int, kViewerToolCount>& toolTextWidths);

enum class TViewerSplitter { None, List, Jobs };

TViewerSplitter ViewerSplitterAt(const TViewerLayout& layout, int x, int y);

// The width the splitter's left side is wanted at once dragged to x.
int DraggedWidth(const TViewerLayout& layout, TViewerSplitter splitter, int x, int clientWidth);

}  // namespace orvel
