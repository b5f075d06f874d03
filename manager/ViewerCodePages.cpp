/*
 * Holds the fixed list of code pages on offer and keeps the one chosen per file name as an integer
 * in the settings file. Remember writes the number as given; Remembered checks it against the list
 * when reading it back.
 */
#include "manager/ViewerCodePages.h"

#include <algorithm>

#include "manager/FormPlacement.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"

namespace orvel {
namespace {

constexpr const char* kCodePageSection = "CodePages";

}  // namespace

const std::vector<TCodePageChoice>& CodePageChoices() {
  // The default must stay in this list and stay first: Remembered falls back to kDefaultCodePage
  // itself, not to the first entry.
  static const std::vector<TCodePageChoice> choices = {{platform::kDefaultCodePage, "Windows-1250"},
                                                       {852, "CP852 (DOS Latin 2)"},
                                                       {437, "CP437 (DOS)"},
                                                       {28592, "ISO-8859-2"},
                                                       {platform::kUtf8CodePage, "UTF-8"}};
  return choices;
}

int TViewerCodePages::Remembered(const std::string& name) const {
  if (settingsFile_.empty()) return platform::kDefaultCodePage;
  const int stored = TIniFile(settingsFile_).ReadInteger(kCodePageSection, name, platform::kDefaultCodePage);
  const auto& choices = CodePageChoices();
  // The settings file may hold a number that is not on offer, say 1252, which gives the default
  // here.
  const bool offered = std::any_of(choices.begin(), choices.end(), [stored](const TCodePageChoice& choice) {
    return choice.Number == stored;
  });
  return offered ? stored : platform::kDefaultCodePage;
}

void TViewerCodePages::Remember(const std::string& name, int codePage) const {
  if (!name.empty() && !settingsFile_.empty())
    WriteIniValue(settingsFile_, kCodePageSection, name, std::to_string(codePage));
}

}  // namespace orvel
