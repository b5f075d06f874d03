#pragma once
// What the viewer is opened with, on both toolkits.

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

}  // namespace orvel
