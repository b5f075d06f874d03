/*
 * Keeps window placements and single values in sections of an INI file, and works out where a
 * window opens. Each write reads the whole file, rebuilds its text in memory and replaces the file
 * through ReplaceFile, so other sections survive. TPlacementKeeper sits above the storage: Opening
 * turns a stored placement or the default size into a position, while Closed and Destroyed both
 * lead to Store, which saves while a save is due.
 */
#include "manager/FormPlacement.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/FilePath.h"
#include "platform/IniFile.h"
#include "platform/ProfileString.h"
#include "platform/ProgramFile.h"
#include "platform/UserSettings.h"

// The layout of the section:
//   ShowCmd=1|2|3           normal, minimized, maximized
//   NormPos=left,top,right,bottom
//   PixelsPerInch=96

namespace orvel {
namespace {

// Gives the values only when every part parses and there are exactly count of them; empty text has
// no parts and fails for a count of 4.
std::optional<std::vector<int>> ParseIntegers(const std::string& text, std::size_t count) {
  std::vector<int> values;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, ',')) {
    const std::optional<std::int32_t> value = TIniFile::ParseInteger(part);
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  if (values.size() != count) return std::nullopt;
  return values;
}

// A splitter's stored width; nothing when none or no width is stored.
std::optional<int> StoredWidth(const TIniFile& ini, const std::string& section, const char* key) {
  // The default of -1 makes a missing key and a negative width look alike; zero is a valid width.
  const std::int32_t width = ini.ReadInteger(section, key, -1);
  return width >= 0 ? std::optional<int>(width) : std::nullopt;
}

bool IsSectionHeader(const std::string& line, const std::string& section) {
  std::string trimmed = line;
  while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' ')) trimmed.pop_back();
  // The size test comes first, so an empty line never reaches front() or back(). For section
  // "Main" the trimmed line must have 6 characters, and "[MAIN]" matches.
  if (trimmed.size() != section.size() + 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
  return std::equal(section.begin(), section.end(), trimmed.begin() + 1, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool IsAnySectionHeader(const std::string& line) { return !line.empty() && line.front() == '['; }

// The file's lines without the given section. Read in any encoding the
// reader takes; the file is written back as 8-bit text.
std::string OtherSections(const std::string& fileName, const std::string& section) {
  std::istringstream in(platform::ReadProfileText(fileName).value_or(""));
  std::string kept, line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (IsAnySectionHeader(line)) inSection = IsSectionHeader(line, section);
    // Drops the header with its lines, and does so for every section of that name. Each kept line
    // ends in a newline, even if the last one had none.
    if (!inSection) kept += line + "\n";
  }
  return kept;
}

bool IsKeyLine(const std::string& line, const std::string& key) {
  const std::size_t equals = line.find('=');
  // The equals sign must follow the key directly: for "ListWidth", neither "ListWidth =5" nor
  // "ListWidthMax=5" matches.
  if (equals != key.size()) return false;
  return std::equal(key.begin(), key.end(), line.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// Written beside the file and renamed over it, so that a failed write
// leaves the old content whole.
void ReplaceFile(const std::string& fileName, const std::string& text) {
  const std::filesystem::path target = platform::PathOf(fileName);
  const std::filesystem::path temporary = platform::PathOf(fileName + ".tmp");
  std::error_code error;
  // A failure here is not reported by itself; opening the temporary file then fails and raises the
  // error.
  std::filesystem::create_directories(target.parent_path(), error);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, because buffered text may fail to reach the disk only now.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      throw std::runtime_error("Unable to write to " + fileName);
    }
  }
  // The file must be closed by now, as Windows may refuse to rename an open one.
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw std::runtime_error("Unable to write to " + fileName);
  }
}

}  // namespace

// Copies the file line by line and puts the entry in once: over the key's first line, at the
// section's end, or in a new section at the file's end. Setting y to 2 in A turns "[A] x=1 [B]"
// into "[A] x=1 y=2 [B]", each item on its own line.
void WriteIniValue(const std::string& fileName, const std::string& section, const std::string& key,
                   const std::string& value) {
  std::istringstream in(platform::ReadProfileText(fileName).value_or(""));
  std::string text, line;
  bool inSection = false, written = false;
  const std::string entry = key + "=" + value + "\n";
  while (std::getline(in, line)) {
    if (IsAnySectionHeader(line)) {
      // The section ends without the key, so the entry goes in before the next header.
      if (inSection && !written) text += entry, written = true;
      inSection = IsSectionHeader(line, section);
    }
    if (inSection && IsKeyLine(line, key)) {
      // Later lines with the same key are dropped, also in a repeated section of that name.
      if (!written) text += entry, written = true;
      continue;
    }
    text += line + "\n";
  }
  // Still unwritten outside the section means that the file has no such section, since leaving it
  // would have written the entry.
  if (!written) text += (inSection ? "" : "[" + section + "]\n") + entry;
  ReplaceFile(fileName, text);
}

TFormPlacementStorage::TFormPlacementStorage(std::string fileName, std::string section)
    : fileName_(std::move(fileName)), section_(std::move(section)) {}

std::optional<TRestoredPlacement> TFormPlacementStorage::Load(int currentPixelsPerInch) const {
  const TIniFile ini(fileName_);
  const std::int32_t showCmd = ini.ReadInteger(section_, "ShowCmd", 0);
  const std::optional<std::vector<int>> position = ParseIntegers(ini.ReadString(section_, "NormPos", ""), 4);
  const std::int32_t pixelsPerInch = ini.ReadInteger(section_, "PixelsPerInch", 0);
  // A missing ShowCmd reads as 0 and fails the range, so without a usable state and position
  // nothing is restored.
  if (showCmd < 1 || showCmd > 3 || !position) return std::nullopt;

  TRestoredPlacement restored;
  // A window stored as minimized comes back as normal.
  restored.ShowState = showCmd == static_cast<int>(TShowState::Maximized) ? TShowState::Maximized : TShowState::Normal;
  const std::vector<int>& p = *position;
  // Pixels stored at another resolution, or a box without area, are ignored and only the show
  // state is restored. NormPos=100,50,900,650 gives left 100, top 50, width 800 and height 600.
  if (pixelsPerInch == currentPixelsPerInch && p[2] > p[0] && p[3] > p[1]) {
    restored.Geometry = TWindowPlacement{p[0], p[1], p[2] - p[0], p[3] - p[1], restored.ShowState, pixelsPerInch, {}, {}};
    restored.Geometry->ListWidth = StoredWidth(ini, section_, "ListWidth");
    restored.Geometry->JobsWidth = StoredWidth(ini, section_, "JobsWidth");
  }
  return restored;
}

void TFormPlacementStorage::Save(const TWindowPlacement& placement) const {
  // The section is rebuilt at the file's end from the placement alone, so other keys in it are not
  // carried over.
  std::string text = OtherSections(fileName_, section_);
  char section[256];
  std::snprintf(section, sizeof section, "[%s]\nShowCmd=%d\nNormPos=%d,%d,%d,%d\nPixelsPerInch=%d\n",
                section_.c_str(), static_cast<int>(placement.ShowState), placement.Left, placement.Top,
                placement.Left + placement.Width, placement.Top + placement.Height, placement.PixelsPerInch);
  text += section;
  // A width that is not set is left out, and Load then gives none.
  if (placement.ListWidth) text += "ListWidth=" + std::to_string(*placement.ListWidth) + "\n";
  if (placement.JobsWidth) text += "JobsWidth=" + std::to_string(*placement.JobsWidth) + "\n";

  ReplaceFile(fileName_, text);
}

TPlacementKeeper::TPlacementKeeper(TFormPlacementStorage storage) : storage_(std::move(storage)) {}

TOpeningPlacement TPlacementKeeper::Opening(int currentPixelsPerInch, const TPixelBox& workArea, int width,
                                            int height) const {
  const std::optional<TRestoredPlacement> stored = storage_.Load(currentPixelsPerInch);
  TOpeningPlacement opening;
  // Taken even when the geometry was not usable: the window then opens maximized, with the centred
  // default as its normal place.
  opening.Maximized = stored && stored->ShowState == TShowState::Maximized;
  if (stored && stored->Geometry) {
    const TWindowPlacement& geometry = *stored->Geometry;
    opening.Normal = {geometry.Left, geometry.Top, geometry.Width, geometry.Height};
    opening.ListWidth = geometry.ListWidth;
    opening.JobsWidth = geometry.JobsWidth;
  } else {
    // Centres within the work area: 1000 by 576 in an area of 1920 by 1040 at 0,0 opens at
    // 460,232.
    opening.Normal = {workArea.Left + (workArea.Width - width) / 2, workArea.Top + (workArea.Height - height) / 2,
                      width, height};
  }
  return opening;
}

void TPlacementKeeper::Closed(const TWindowPlacement& placement) {
  // Remembered before storing, so that if Save throws, Destroyed still has a placement to try
  // again with.
  closedAt_ = placement;
  Store(placement);
}

void TPlacementKeeper::Destroyed(const std::optional<TWindowPlacement>& current) {
  // The current placement wins over the one from closing; with neither, nothing is written.
  if (const std::optional<TWindowPlacement> placement = current ? current : closedAt_) Store(*placement);
}

void TPlacementKeeper::Store(const TWindowPlacement& placement) {
  if (!due_) return;
  storage_.Save(placement);
  // Cleared only after Save has returned, so a failed save stays due, while a successful one keeps
  // Destroyed from writing again after Closed.
  due_ = false;
}

std::string TFormPlacementStorage::SettingsFileName(const std::string& configDirectory,
                                                    const std::string& programFile) {
  const std::string programName = platform::ChangeExtension(platform::ProgramName(programFile), ".INI");
  return platform::TextOfPath(platform::PathOf(configDirectory) / platform::PathOf(programName));
}

std::string DefaultPlacementFile() {
  return TFormPlacementStorage::SettingsFileName(platform::UserSettingsDirectory(), platform::ProgramFileName());
}

std::string DialogStartFolder(TDialogFolder folder) {
  switch (folder) {
    case TDialogFolder::Home: return platform::UserHomeDirectory();
  }
  // Reached only by a value outside the enumeration, which gives an empty folder name.
  return {};
}

}  // namespace orvel
