#pragma once
// The manager's two windows described once: sizes and places in pixels
// (laid out for 120 dots per inch and never scaled), captions, fonts, the
// border, the timer's period, the main window's controls with the handler
// each one's click calls, and the job list's columns. Each toolkit builds its
// windows from these descriptions and decides none of it itself.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "manager/ServiceManagerLogic.h"
#include "manager/ServiceStateDisplay.h"

namespace orvel {

struct TPixelBox {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

enum class TCharset { Default, EastEurope };

// A font by its character height in pixels.
struct TFontDescription {
  const char* Family;
  int PixelHeight;
  bool Bold;
  bool FixedPitch;
  TCharset Charset;
  // Not smoothed, the font's pixels show the text colour itself.
  bool Smoothed = true;
};

struct TControlDescription {
  const char* Name;
  const char* Caption;
  TPixelBox Place;
};

// Dialog: the window cannot be resized and has no minimize or maximize box.
enum class TBorder { Dialog, Sizeable };

// What a control of the manager's window is; each toolkit turns a kind into
// its own native control.
enum class TControlKind {
  Bevel,       // a lowered box drawn behind the others
  Image,       // the program's icon
  StatePanel,  // the service's state, in the state's colour
  Button,
  StatusBar,   // why the last start or stop failed
};

// One control of the manager's window. A new button is one more line in the
// form's list: both toolkits create, place, enable and wire it from here.
struct TManagerControl {
  const char* Name;
  TControlKind Kind;
  TPixelBox Place;
  const char* Caption;
  // The form's font when null.
  const TFontDescription* Font;
  // Enabled while this flag of the state shown is set; always when null.
  bool TServiceStateLook::*EnabledWhen;
  // What a click calls; nothing when null.
  void (TServiceManagerLogic::*Click)();
};

struct TManagerFormDescription {
  const char* Name;
  TBorder Border;
  int ClientWidth;
  int ClientHeight;
  // Where it opens on the screen; it is not centred.
  int Left;
  int Top;
  TFontDescription Font;
  // In the order they are created, which is also the keyboard's tab order.
  std::span<const TManagerControl> Controls;
  int ServiceStateTimerMs;
};

inline constexpr TFontDescription kStatePanelFont{"Verdana", 17, true, false, TCharset::EastEurope, false};

inline constexpr TManagerControl kManagerControls[]{
    {"Bevel1", TControlKind::Bevel, {0, 0, 448, 108}, "", nullptr, nullptr, nullptr},
    {"Image1", TControlKind::Image, {8, 12, 32, 32}, "", nullptr, nullptr, nullptr},
    {"StatusPanel", TControlKind::StatePanel, {48, 12, 389, 45}, "", &kStatePanelFont, nullptr, nullptr},
    {"Start", TControlKind::Button, {12, 72, 100, 25}, "Start service", nullptr, &TServiceStateLook::StartEnabled,
     &TServiceManagerLogic::StartClick},
    {"Stop", TControlKind::Button, {120, 72, 100, 25}, "Stop service", nullptr, &TServiceStateLook::StopEnabled,
     &TServiceManagerLogic::StopClick},
    {"Logs", TControlKind::Button, {228, 72, 100, 25}, "Logs...", nullptr, nullptr,
     &TServiceManagerLogic::LogsClick},
    {"StatusBar1", TControlKind::StatusBar, {0, 108, 448, 19}, "", nullptr, nullptr, nullptr},
    {"Printouts", TControlKind::Button, {336, 72, 100, 25}, "Printouts...", nullptr, nullptr,
     &TServiceManagerLogic::PrintoutsClick},
};

inline constexpr TManagerFormDescription kManagerForm{
    "TCPServerServiceManager",
    TBorder::Dialog,
    448,
    127,
    227,
    120,
    {"MS Sans Serif", 13, false, false, TCharset::Default, false},
    kManagerControls,
    1000,
};

// The manager's control of that name; throws when the form has none.
constexpr std::size_t ManagerControlIndex(std::string_view name) {
  for (std::size_t index = 0; index < kManagerForm.Controls.size(); ++index)
    if (kManagerForm.Controls[index].Name == name) return index;
  throw std::invalid_argument("The manager's window has no such control");
}

// One column of the job list: its title, the longest text it holds (its
// width comes from that, not from measuring every row) and its alignment.
struct TJobColumn {
  const char* Title;
  const char* Widest;
  bool RightAligned;
};

// The tools in the row above the viewer's text, in their order from the left.
enum class TViewerTool { SearchText, FindPrevious, FindNext, MatchCase, CodePage, EscTokens, SaveJob };
inline constexpr std::size_t kViewerToolCount = 7;

// What a tool is decides the room it needs beside its text.
enum class TToolKind { Edit, Button, CheckBox, DropDown };

inline constexpr std::array<TToolKind, kViewerToolCount> kViewerToolKinds{
    TToolKind::Edit,     TToolKind::Button,   TToolKind::Button, TToolKind::CheckBox,
    TToolKind::DropDown, TToolKind::CheckBox, TToolKind::Button};

// The row of tools above the text: each tool is as wide as its text (the
// search field: its hint; the code page: its longest choice) plus its
// kind's padding; the search field also takes what the others leave.
struct TToolRowMetrics {
  int Margin;
  int Gap;
  // Added before the code page: it starts the group that changes the view.
  int GroupGap;
  int ButtonTop;
  int ButtonHeight;
  int EditTop;
  int EditHeight;
  // A drop-down list's height includes its open list.
  int DropDownListHeight;
  std::array<int, 4> Padding;  // by TToolKind
};

constexpr int ToolPadding(const TToolRowMetrics& row, TToolKind kind) {
  return row.Padding[static_cast<std::size_t>(kind)];
}

// Where a file dialog starts.
enum class TDialogFolder { Home };

struct TViewerFormDescription {
  const char* Name;
  // Also the section of the placement file.
  const char* ClassName;
  TBorder Border;
  int Width;
  int Height;
  TFontDescription Font;
  // The list of files and the text pane.
  TFontDescription ListFont;
  int ListItemHeight;
  // The left side: the buttons' panel, the list, the count under it.
  int ListWidth;
  int ButtonPanelHeight;
  int StatusHeight;
  TControlDescription Refresh;
  // Anchored on the right too: it widens with the left side.
  TControlDescription MoveLogFilesToArchive;
  // Between the sides, and between the job list and the text.
  int SplitterWidth;
  // Neither splitter makes a side narrower.
  int MinimumSideWidth;
  // The right side: the tools above the text, the job list beside it, the
  // text's status under both.
  int ToolsHeight;
  const char* SearchCue;
  const char* FindPrevious;
  const char* FindPreviousHint;
  const char* FindNext;
  const char* FindNextHint;
  const char* MatchCase;
  const char* EscTokens;
  const char* EscTokensHint;
  // At the right of the list's status row, as wide as FollowWidth: the row
  // of tools above the text has no room left at the form's width.
  const char* Follow;
  const char* FollowHint;
  int FollowWidth;
  const char* SaveJob;
  std::array<TJobColumn, 6> JobColumns;
  // Added to the width of a column's widest text: the cell's margins.
  int JobColumnPadding;
  // The least size of the window's inside.
  int MinimumWidth;
  int MinimumHeight;
  TToolRowMetrics ToolRow;
  // Until the operator drags its splitter, the job list is as wide as its
  // columns but takes at most this share, in percent, of the room beside
  // the list of files: the text gets the rest.
  int JobsMostPercent;
  // Room for the job list's scroll bar and edges beside its columns.
  int JobsChrome;
  TDialogFolder SaveJobFolder;
  // The letters of a control character's picture in the text pane.
  TFontDescription PictureFont;
};

inline constexpr TViewerFormDescription kViewerForm{
    "TCPServerLogViewer",
    "TTCPServerLogViewer",
    TBorder::Sizeable,
    1000,
    576,
    {"MS Sans Serif", 13, false, false, TCharset::Default, true},
    {"Courier New", 13, false, true, TCharset::EastEurope, true},
    16,
    249,
    37,
    19,
    {"Refresh", "Refresh", {8, 6, 77, 25}},
    {"MoveLogFilesToArchive", "Move files to archive...", {92, 6, 149, 25}},
    2,
    60,
    37,
    "Find (Ctrl+F)",
    "Previous",
    "Shift+F3",
    "Next",
    "F3",
    "Match case",
    "ESC codes",
    "Shows each printer escape sequence as one token",
    "Follow",
    "Shows what the service appends as it writes it",
    64,
    "Save job as...",
    {{{"Started", "2026-12-15 10:42:03", false},
      {"Peer", "255.255.255.255:65535", false},
      {"Bytes", "100000000", true},
      {"Ending", "write-failed", false},
      {"Dup", "= 99999", false},
      {"As sent", "As sent", false}}},
    16,
    480,
    300,
    {7, 7, 10, 6, 25, 7, 23, 200, {{20, 16, 22, 26}}},
    33,
    24,
    TDialogFolder::Home,
    {"Tahoma", 7, false, false, TCharset::Default, false},
};

// Where a splitter dragged to requested stops, in a space total wide: no
// side gets narrower than the minimum.
constexpr int SplitterPosition(int requested, int total) {
  const int last = total - kViewerForm.SplitterWidth - kViewerForm.MinimumSideWidth;
  return requested > last ? (last > kViewerForm.MinimumSideWidth ? last : kViewerForm.MinimumSideWidth)
         : requested < kViewerForm.MinimumSideWidth ? kViewerForm.MinimumSideWidth
                                                    : requested;
}

// The viewer's own keys, taken wherever the focus is in its window: the
// toolkit says which key was pressed with which modifiers and carries out
// the command. Esc is the dialog's own: it stops a running search, else it
// closes the window. Ctrl+Shift+F opens the search across every printout,
// Ctrl+P the print preview of the selected job.
enum class TViewerKey { F, F3, P };
enum class TViewerCommand { FocusSearch, FindNext, FindPrevious, FindInAllPrintouts, Preview };

struct TViewerShortcut {
  TViewerKey Key;
  bool Control;
  bool Shift;
  TViewerCommand Command;
};

inline constexpr std::array<TViewerShortcut, 5> kViewerShortcuts{{
    {TViewerKey::F, true, false, TViewerCommand::FocusSearch},
    {TViewerKey::F, true, true, TViewerCommand::FindInAllPrintouts},
    {TViewerKey::F3, false, false, TViewerCommand::FindNext},
    {TViewerKey::F3, false, true, TViewerCommand::FindPrevious},
    {TViewerKey::P, true, false, TViewerCommand::Preview},
}};

constexpr std::optional<TViewerCommand> ViewerShortcut(TViewerKey key, bool control, bool shift) {
  for (const TViewerShortcut& shortcut : kViewerShortcuts)
    if (shortcut.Key == key && shortcut.Control == control && shortcut.Shift == shift) return shortcut.Command;
  return std::nullopt;
}

}  // namespace orvel
