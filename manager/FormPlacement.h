#pragma once
// Remembers where a window was: its normal position and size, its show state
// and the screen's pixels per inch, in one section of a settings file.

#include <optional>
#include <string>

#include "manager/FormDescriptions.h"

namespace orvel {

enum class TShowState { Normal = 1, Minimized = 2, Maximized = 3 };

struct TWindowPlacement {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  TShowState ShowState = TShowState::Normal;
  int PixelsPerInch = 0;
  // Where the operator left a window's splitters: the width left of each.
  std::optional<int> ListWidth;
  std::optional<int> JobsWidth;
  friend bool operator==(const TWindowPlacement&, const TWindowPlacement&) = default;
};

// What of a stored placement applies now. A window stored minimized comes
// back normal: a modal window that opened minimized would hide itself from
// the operator.
struct TRestoredPlacement {
  TShowState ShowState = TShowState::Normal;
  // Only when the stored pixels per inch equal the current ones; without it
  // the window keeps its designed size, centred on the screen.
  std::optional<TWindowPlacement> Geometry;
};

// The file's other sections and lines are kept when a placement is saved.
// Used on one thread.
class TFormPlacementStorage {
 public:
  TFormPlacementStorage(std::string fileName, std::string section);

  // Nothing when no placement is stored.
  std::optional<TRestoredPlacement> Load(int currentPixelsPerInch) const;

  // Throws std::runtime_error "Unable to write to <file>" when the file
  // cannot be written.
  void Save(const TWindowPlacement& placement) const;

  const std::string& FileName() const { return fileName_; }

  // In configDirectory, named like the program file with the extension
  // ".INI": "OrvelServerServiceManager.exe" keeps its placement in
  // "OrvelServerServiceManager.INI".
  static std::string SettingsFileName(const std::string& configDirectory, const std::string& programFile);

 private:
  std::string fileName_;
  std::string section_;
};

// Where a window opens: its normal box, and whether it shows maximized.
struct TOpeningPlacement {
  TPixelBox Normal;
  bool Maximized = false;
  std::optional<int> ListWidth;
  std::optional<int> JobsWidth;
};

// Keeps one window's placement: where it opens, and storing where it was
// when it closes and, when that failed, once more when it goes away.
class TPlacementKeeper {
 public:
  explicit TPlacementKeeper(TFormPlacementStorage storage);

  // The stored placement at the current pixels per inch; without one a
  // window of the given size centred on the work area, not maximized.
  TOpeningPlacement Opening(int currentPixelsPerInch, const TPixelBox& workArea, int width, int height) const;
  // The window is on screen: from now on its placement is to be stored.
  void Shown() { due_ = true; }
  // Stores where the window closes. Throws std::runtime_error "Unable to
  // write to <file>"; the placement stays due then.
  void Closed(const TWindowPlacement& placement);
  // Stores the placement once more if it is still due: current, or where
  // the window closed when it is no longer there to ask. Throws as Closed.
  void Destroyed(const std::optional<TWindowPlacement>& current);

  const TFormPlacementStorage& Storage() const { return storage_; }

 private:
  void Store(const TWindowPlacement& placement);

  TFormPlacementStorage storage_;
  bool due_ = false;
  std::optional<TWindowPlacement> closedAt_;
};

// Sets key=value in one section of a settings file, keeping everything else
// in it; the section is added when missing. Throws std::runtime_error
// "Unable to write to <file>" when the file cannot be written.
void WriteIniValue(const std::string& fileName, const std::string& section, const std::string& key,
                   const std::string& value);

// The placement file of the running program, in the user's settings folder.
std::string DefaultPlacementFile();

// Where a file dialog described to start in folder starts.
std::string DialogStartFolder(TDialogFolder folder);

}  // namespace orvel
