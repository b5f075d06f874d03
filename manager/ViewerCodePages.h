#pragma once
// The code pages the viewer offers, and the one chosen for each file name,
// kept in the settings file.

#include <string>
#include <vector>

namespace orvel {

// The code pages the viewer offers, the first being the default.
struct TCodePageChoice {
  int Number;
  const char* Name;
};
const std::vector<TCodePageChoice>& CodePageChoices();

class TViewerCodePages {
 public:
  // Without a settings file nothing is remembered.
  explicit TViewerCodePages(std::string settingsFile) : settingsFile_(std::move(settingsFile)) {}
  // The code page chosen for a file, the default when none was or the one
  // kept is no longer offered.
  int Remembered(const std::string& name) const;
  void Remember(const std::string& name, int codePage) const;

 private:
  const std::string settingsFile_;
};

}  // namespace orvel
