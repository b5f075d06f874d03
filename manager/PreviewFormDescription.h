#pragma once
// The preview window described once: its size, the row of controls above
// the page with their captions, places and enabling, the line naming the job
// under them, the page's area, the notes under it, and its keys. Each toolkit
// builds the window from this and decides none of it itself.

#include <array>
#include <optional>
#include <span>

#include "manager/FormDescriptions.h"
#include "manager/PrintPreviewLogic.h"

namespace orvel {

enum class TPreviewControlKind {
  Button,
  PageStatus,     // "Page 3 of 12"
  ZoomBox,        // a drop-down list of ZoomChoices()
  EmulationBox,   // of EmulationChoices()
  PaperBox,       // of PaperChoices()
};

struct TPreviewControl {
  const char* Name;
  TPreviewControlKind Kind;
  TPixelBox Place;
  const char* Caption;
  // Enabled while this flag of the look shown is set; always when null.
  bool TPreviewLook::*EnabledWhen;
  // What a click calls; nothing when null.
  void (TPrintPreviewLogic::*Click)();
};

inline constexpr TPreviewControl kPreviewControls[]{
    {"First", TPreviewControlKind::Button, {8, 6, 32, 25}, "|<", &TPreviewLook::Previous,
     &TPrintPreviewLogic::FirstClick},
    {"Previous", TPreviewControlKind::Button, {44, 6, 32, 25}, "<", &TPreviewLook::Previous,
     &TPrintPreviewLogic::PreviousClick},
    {"PageStatus", TPreviewControlKind::PageStatus, {80, 10, 150, 19}, "", nullptr, nullptr},
    {"Next", TPreviewControlKind::Button, {234, 6, 32, 25}, ">", &TPreviewLook::Next, &TPrintPreviewLogic::NextClick},
    {"Last", TPreviewControlKind::Button, {270, 6, 32, 25}, ">|", &TPreviewLook::Last, &TPrintPreviewLogic::LastClick},
    {"Zoom", TPreviewControlKind::ZoomBox, {314, 6, 90, 25}, "", nullptr, nullptr},
    {"Emulation", TPreviewControlKind::EmulationBox, {410, 6, 110, 25}, "", nullptr, nullptr},
    {"Paper", TPreviewControlKind::PaperBox, {526, 6, 100, 25}, "", nullptr, nullptr},
    {"Print", TPreviewControlKind::Button, {638, 6, 80, 25}, "Print...", &TPreviewLook::Output,
     &TPrintPreviewLogic::PrintClick},
    {"SavePdf", TPreviewControlKind::Button, {724, 6, 100, 25}, "Save as PDF...", &TPreviewLook::Output,
     &TPrintPreviewLogic::SavePdfClick},
};

// The window's keys, taken wherever the focus is in it.
enum class TPreviewKey { PageUp, PageDown, Home, End, Plus, Minus, P, S };

struct TPreviewShortcut {
  TPreviewKey Key;
  bool Control;
  void (TPrintPreviewLogic::*Command)();
};

inline constexpr std::array<TPreviewShortcut, 8> kPreviewShortcuts{{
    {TPreviewKey::PageUp, false, &TPrintPreviewLogic::PreviousClick},
    {TPreviewKey::PageDown, false, &TPrintPreviewLogic::NextClick},
    {TPreviewKey::Home, true, &TPrintPreviewLogic::FirstClick},
    {TPreviewKey::End, true, &TPrintPreviewLogic::LastClick},
    {TPreviewKey::Plus, true, &TPrintPreviewLogic::ZoomInClick},
    {TPreviewKey::Minus, true, &TPrintPreviewLogic::ZoomOutClick},
    {TPreviewKey::P, true, &TPrintPreviewLogic::PrintClick},
    {TPreviewKey::S, true, &TPrintPreviewLogic::SavePdfClick},
}};

constexpr std::optional<void (TPrintPreviewLogic::*)()> PreviewShortcut(TPreviewKey key, bool control) {
  for (const TPreviewShortcut& shortcut : kPreviewShortcuts)
    if (shortcut.Key == key && shortcut.Control == control) return shortcut.Command;
  return std::nullopt;
}

struct TPreviewFormDescription {
  const char* Name;
  TBorder Border;
  int Width;
  int Height;
  TFontDescription Font;
  std::span<const TPreviewControl> Controls;
  // The row of controls; the job's line under it; the notes at the bottom.
  int ToolsHeight;
  int JobLineHeight;
  int NotesHeight;
  // Around the sheet in the page's area, and the area's colour behind it.
  int SheetMargin;
  std::uint32_t Background;
  // The dots per inch a zoom of 100 % shows a page at.
  int ScreenDotsPerInch;
  // The faces the page's two families are drawn in: their widths are the
  // pages' (Courier's and Helvetica's, or faces of the same widths).
  const char* FixedFace;
  const char* ProportionalFace;
  // The same on Windows, whose own Courier is a bitmap font that does not scale.
  const char* WindowsFixedFace;
  const char* WindowsProportionalFace;
  // The viewer's button that opens the preview, at the right of the status
  // row under the text (the row of tools above it has no room left).
  const char* ViewerButton;
  int ViewerButtonWidth;
};

inline constexpr TPreviewFormDescription kPreviewForm{
    "PrintPreview",
    TBorder::Sizeable,
    840,
    740,
    {"MS Sans Serif", 13, false, false, TCharset::Default},
    kPreviewControls,
    37,
    19,
    19,
    12,
    0x808080,
    96,
    "Courier",
    "Helvetica",
    "Courier New",
    "Arial",
    "Preview...",
    80,
};

}  // namespace orvel
