#pragma once
// The viewer of the service's files, opened modally over the manager's
// window.

#include <windows.h>

#include <chrono>
#include <string>

#include "manager/LogViewerLogic.h"

namespace orvel {

struct TLogViewerSettings {
  // Ends with the path separator.
  std::string ProgramDirectory;
  // Where the window's placement is kept.
  std::string PlacementFile;
  // The clock that names the archive's month folder.
  TLogViewerLogic::TNow Now = std::chrono::system_clock::now;
};

// Lists the files of the program directory that match mask ("*.log" or
// "*.mon"); returns when the operator has closed the viewer.
void ShowLogViewer(HWND owner, const std::string& mask, const TLogViewerSettings& settings);

}  // namespace orvel
