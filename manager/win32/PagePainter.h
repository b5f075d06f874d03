#pragma once
// Draws a page's drawing with GDI, on the screen or on a printer, and prints
// a job's pages.

#include <windows.h>

#include <string>

#include "manager/PageDrawing.h"
#include "manager/PagePass.h"

namespace orvel {

// screen: bitmaps drawn as the share of their dots each pixel covers; on a
// printer each dot becomes a block of whole pixels where the resolutions divide.
void PaintDrawing(HDC dc, const TPageDrawing& drawing, bool screen);

// Prints the pages from..to (from 1; 0 for no bound) on the printer's device
// context at its resolution, each at its paper's top left corner, as one
// document titled title; returns how many were printed.
int PrintPages(HDC printer, TPagePass& pages, int from, int to, const std::wstring& title);

}  // namespace orvel
