/*
 * Drives one search over the printouts at a time. FindClick checks the fields, lists the files and
 * creates the search; each Tick then moves what it has found into the rows and the notes and
 * renews the status, until the search reports itself done or Escape stops it. Both ends go through
 * Finish, which drops the search but keeps files_, query_ and results_, since Cell and RowClick
 * still read the rows from them.
 */
#include "manager/PrintoutsSearchLogic.h"

#include <utility>

#include "common/OrvelNames.h"
#include "manager/JobIndex.h"
#include "platform/DirectoryList.h"

namespace orvel {
namespace {

// Whole MiB, rounded down: 1572864 bytes show as "1 MiB", anything under 1048576 as "0 MiB".
std::string MiB(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

TPrintoutsSearchLogic::TPrintoutsSearchLogic(IPrintoutsSearchView& view, std::string programDirectory,
                                             TCodePageOf codePageOf, TOpenAt openAt)
    : view_(view),
      directory_(std::move(programDirectory)),
      codePageOf_(std::move(codePageOf)),
      openAt_(std::move(openAt)) {
  view_.EnableFind(true);
  view_.EnableStop(false);
}

void TPrintoutsSearchLogic::FindClick(const std::u16string& needle, bool matchCase, const std::string& from,
                                      const std::string& to, const std::string& peer) {
  // Parsed before anything changes, so a malformed peer leaves a running search and its rows as
  // they were.
  const std::optional<TPeerFilter> peerFilter = ParsePeerFilter(peer);
  if (!peerFilter) {
    view_.ShowErrorMessage("\"" + peer + "\" is no peer address, network (10.0.0.0/24) or range (a-b)",
                           "Find in all printouts");
    return;
  }
  // The old search goes before files_ is rebuilt: a hit names its printout by index into files_,
  // so late hits of the old search would point at the wrong names.
  search_.reset();
  query_ = {needle, matchCase, {from, to, *peerFilter}};
  if (needle.empty() && query_.Filter.Any()) {
    view_.ShowStatus("Type a text to find, or a time or a peer to list the jobs of");
    return;
  }
  files_.clear();
  for (const platform::DirectoryEntry& entry : platform::ListFiles(directory_, std::string("*") + std::string(kPrintoutExtension)))
    files_.push_back({entry.Name, codePageOf_(entry.Name)});
  results_.Clear();
  notes_.clear();
  view_.ShowRows(0);
  search_ = std::make_unique<TPrintoutsSearch>(directory_, files_, query_);
  view_.EnableStop(true);
  view_.SetTicking(true);
  ShowProgress();
}

bool TPrintoutsSearchLogic::Escape() {
  if (!search_) return false;
  // The hits found up to the stop are kept: they must be taken before Finish, which destroys the
  // search that holds them.
  search_->Stop();
  TakeFound();
  Finish("Stopped");
  return true;
}

bool TPrintoutsSearchLogic::Tick() {
  if (!search_) return false;
  const bool done = search_->Progress().Done;  // before taking, so that nothing found comes after
  TakeFound();
  if (done) {
    Finish("Done");
    return false;
  }
  ShowProgress();
  return true;
}

void TPrintoutsSearchLogic::TakeFound() {
  std::vector<TSearchHit> hits = search_->TakeHits();
  for (std::string& note : search_->TakeNotes()) notes_.push_back(std::move(note));
  // Without new hits the view is not told to show rows again; notes alone wait for the final
  // status.
  if (hits.empty()) return;
  results_.Add(std::move(hits));
  view_.ShowRows(results_.Count());
}

void TPrintoutsSearchLogic::ShowProgress() {
  const TPrintoutsProgress progress = search_->Progress();
  view_.ShowStatus("Searching: " + std::to_string(progress.FilesDone) + " of " + std::to_string(progress.Files) +
                   " printouts, " + MiB(progress.BytesDone) + " of " + MiB(progress.Bytes) + ", " +
                   std::to_string(progress.Matches) + " matches");
}

void TPrintoutsSearchLogic::Finish(const char* how) {
  // Copied out first, because the status below still needs the figures once the search is gone.
  const TPrintoutsProgress progress = search_->Progress();
  search_.reset();
  std::string status = std::string(how) + ": " + std::to_string(progress.FilesDone) + " printouts, " +
                       MiB(progress.BytesDone) + ", " + std::to_string(progress.Matches) + " matches, " +
                       std::to_string(results_.Count()) + " rows";
  if (results_.Rest() > 0) status += " (" + std::to_string(results_.Rest()) + " more not kept)";
  // Only the first note is spelled out: with three notes the status ends in the first one and "
  // and 2 more notes".
  if (!notes_.empty()) status += "; " + notes_.front() + (notes_.size() > 1 ? " and " + std::to_string(notes_.size() - 1) + " more notes" : "");
  view_.ShowStatus(status);
  view_.EnableStop(false);
  view_.SetTicking(false);
}

void TPrintoutsSearchLogic::RowClick(std::size_t row) {
  if (row >= results_.Count()) return;
  const TSearchHit& hit = results_.Row(row);
  // The index refers to the file list as FindClick took it, not to the directory as it is now.
  if (hit.File >= files_.size()) return;
  openAt_(files_[hit.File].Name, hit.Offset, static_cast<int>(hit.Job), query_.Needle, query_.MatchCase);
}

std::string TPrintoutsSearchLogic::Cell(std::size_t row, std::size_t column) const {
  if (row >= results_.Count()) return {};
  const TSearchHit& hit = results_.Row(row);
  switch (column) {
    case 0: return hit.File < files_.size() ? files_[hit.File].Name : std::string();
    case 1: return hit.Time();
    case 2: return hit.Peer;
    // A negative Job marks a hit that belongs to no job, so there is no byte count to show.
    case 3: return hit.Job < 0 ? std::string() : std::to_string(hit.Received);
    case 4: return hit.Ending;
    // With no needle the rows list jobs, and a count of matches would mean nothing.
    case 5: return query_.Needle.empty() ? std::string() : std::to_string(hit.Matches);
    case 6: return std::to_string(hit.Offset);
    case 7: return hit.Line;
    default: return {};
  }
}

}  // namespace orvel
