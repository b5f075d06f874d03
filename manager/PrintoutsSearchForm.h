#pragma once
// The "Find in all printouts" window described once for both toolkits: its
// size, controls, captions and the columns of its results.

#include <array>

#include "manager/FormDescriptions.h"

namespace orvel {

struct TPrintoutsSearchFormDescription {
  const char* Name;
  const char* Caption;
  TBorder Border;
  int Width;
  int Height;
  // The first row: the text, Match case, Find and Stop.
  TControlDescription Needle;
  const char* NeedleCue;
  TControlDescription MatchCase;
  TControlDescription Find;
  // Enabled while a search runs; Esc does the same.
  TControlDescription Stop;
  // The second row: the filters, answered from the job indexes.
  TControlDescription From;
  const char* FromCue;
  TControlDescription To;
  const char* ToCue;
  TControlDescription Peer;
  const char* PeerCue;
  // The results fill the rest above the status row, anchored on every side.
  int ResultsTop;
  int StatusHeight;
  std::array<TJobColumn, 8> Columns;
  int ColumnPadding;
  // The printout viewer's button that opens this window, left of its
  // Preview button under the text.
  const char* ViewerButton;
  int ViewerButtonWidth;
};

inline constexpr TPrintoutsSearchFormDescription kPrintoutsSearchForm{
    "PrintoutsSearch",
    "Find in all printouts",
    TBorder::Sizeable,
    900,
    480,
    {"Needle", "", {8, 8, 400, 21}},
    "Text to find in every printout",
    {"MatchCase", "Match case", {416, 10, 100, 17}},
    {"Find", "Find", {524, 6, 75, 25}},
    {"Stop", "Stop (Esc)", {606, 6, 80, 25}},
    {"From", "", {8, 37, 170, 21}},
    "From 2026-12-15 08:00",
    {"To", "", {186, 37, 170, 21}},
    "To 2026-12-15",
    {"Peer", "", {364, 37, 250, 21}},
    "Peer: 10.0.0.31, 10.0.0.0/24 or a-b",
    66,
    19,
    {{{"Printout", "00000.mon", false},
      {"Started", "2026-12-15 10:42:03", false},
      {"Peer", "255.255.255.255:65535", false},
      {"Bytes", "100000000", true},
      {"Ending", "write-failed", false},
      {"Matches", "Matches", true},
      {"At byte", "10000000000", true},
      {"Line", "invoice 2026/1187 for the order of the fifteenth", false}}},
    16,
    "Find in all...",
    90,
};

}  // namespace orvel
