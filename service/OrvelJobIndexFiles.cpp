#include "service/OrvelJobIndexFiles.h"

#include <algorithm>

#include "platform/Files.h"
#include "service/OrvelJobIndex.h"

namespace orvel {
namespace {

// An index deleted, replaced or emptied by another program since it was
// opened is opened anew, so that the port's lines go to the file of its
// name, below a header.
bool StillNamedBy(const TServerLog& index, const std::string& fileName) {
  const auto stamp = platform::StampOf(fileName);
  return stamp && stamp->Exists && stamp->Identity == index.Identity() && stamp->Size > 0;
}

}  // namespace

std::unique_ptr<TServerLog> TJobIndexFiles::Take(const std::string& fileName) {
  const auto found = kept_.find(fileName);
  if (found != kept_.end()) {
    std::unique_ptr<TServerLog> index = std::move(found->second.index);
    kept_.erase(found);
    if (StillNamedBy(*index, fileName)) return index;
  }
  // A kept index that is not the file any more closes as it is dropped:
  // every line already reached the system.
  auto index = std::make_unique<TServerLog>(fileName);
  if (index->SizeAtOpen() == 0) index->AddLine(kJobIndexHeader, true, TRecordPlace::Unreported);
  return index;
}

void TJobIndexFiles::Keep(std::unique_ptr<TServerLog> index) {
  if (kept_.size() >= kMostKept && !kept_.contains(index->FileName())) {
    kept_.erase(std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
      return a.second.keptAt < b.second.keptAt;
    }));
  }
  const std::string fileName = index->FileName();
  kept_[fileName] = Kept{std::move(index), ++keepings_, true};
}

bool TJobIndexFiles::CloseUnused() {
  std::erase_if(kept_, [](const auto& entry) { return !entry.second.usedSinceTick; });
  for (auto& [fileName, kept] : kept_) kept.usedSinceTick = false;
  return !kept_.empty();
}

void TJobIndexFiles::CloseAll() { kept_.clear(); }

}  // namespace orvel
