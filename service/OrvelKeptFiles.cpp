#include "service/OrvelKeptFiles.h"

#include <algorithm>

#include "platform/Files.h"
#include "service/OrvelJobIndex.h"

namespace orvel {
namespace {

// A file deleted, replaced or renamed by another program since it was
// opened is opened anew, so that the port's records go to the file of its
// name; one made read-only is opened anew so that it is refused as it would
// be at its opening; an index emptied meanwhile gets its header again.
bool StillNamedBy(const TServerLog& file, const std::string& fileName, TKeptFileKind kind) {
  const auto stamp = platform::StampOf(fileName);
  return stamp && stamp->Exists && stamp->Identity == file.Identity() && !stamp->ReadOnly &&
         (kind != TKeptFileKind::JobIndex || stamp->Size > 0);
}

// A kept printout is held again for its use; one that another writer holds
// now is opened anew, which refuses it as its opening would.
bool HeldAgain(TServerLog& file, TKeptFileKind kind) {
  if (kind != TKeptFileKind::Printout) return true;
  try {
    file.Hold();
    return true;
  } catch (const EInOutError&) {
    return false;
  }
}

}  // namespace

std::unique_ptr<TServerLog> TKeptFiles::Take(const std::string& fileName, TKeptFileKind kind) {
  const auto found = kept_.find(fileName);
  if (found != kept_.end()) {
    std::unique_ptr<TServerLog> file = std::move(found->second.file);
    kept_.erase(found);
    if (StillNamedBy(*file, fileName, kind) && HeldAgain(*file, kind)) return file;
  }
  // A kept file that is not the file of its name any more closes as it is
  // dropped: every record already reached the system.
  auto file = std::make_unique<TServerLog>(fileName);
  if (kind == TKeptFileKind::JobIndex && file->SizeAtOpen() == 0) {
    file->AddLine(kJobIndexHeader, true, TRecordPlace::Unreported);
  }
  return file;
}

void TKeptFiles::Keep(std::unique_ptr<TServerLog> file, TKeptFileKind kind) {
  if (kind == TKeptFileKind::Printout) {
    if (!platform::ExclusiveWriteFile::CanStayOpenUnheld()) return;
    // A printout that cannot be let go closes here, as it would without
    // keeping; its records already reached the system.
    try {
      file->Unhold();
    } catch (const EInOutError&) {
      return;
    }
  }
  if (kept_.size() >= kMostKept && !kept_.contains(file->FileName())) {
    kept_.erase(std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
      return a.second.keptAt < b.second.keptAt;
    }));
  }
  const std::string fileName = file->FileName();
  kept_[fileName] = Kept{std::move(file), ++keepings_, true};
}

bool TKeptFiles::CloseUnused() {
  std::erase_if(kept_, [](const auto& entry) { return !entry.second.usedSinceTick; });
  for (auto& [fileName, kept] : kept_) kept.usedSinceTick = false;
  return !kept_.empty();
}

void TKeptFiles::CloseAll() { kept_.clear(); }

}  // namespace orvel
