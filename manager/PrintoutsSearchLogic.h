#pragma once
// What the "Find in all printouts" window decides, without a GUI toolkit:
// the search started from its fields, the progress and notes in its status,
// the rows as they arrive, Esc, and the viewer opened at a chosen row. Used
// on the window's thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "manager/PrintoutsSearch.h"

namespace orvel {

class IPrintoutsSearchView {
 public:
  // The rows were replaced or grew to count; the view asks for the cells it
  // shows.
  virtual void ShowRows(std::size_t count) = 0;
  virtual void ShowStatus(const std::string& text) = 0;  // UTF-8
  virtual void EnableFind(bool enabled) = 0;
  virtual void EnableStop(bool enabled) = 0;
  // While on, the window calls TPrintoutsSearchLogic::Tick every
  // kViewerTickMilliseconds.
  virtual void SetTicking(bool on) = 0;
  virtual void ShowErrorMessage(const std::string& text, const std::string& caption) = 0;  // UTF-8

 protected:
  ~IPrintoutsSearchView() = default;
};

class TPrintoutsSearchLogic {
 public:
  // The viewer's code page for a printout's name.
  using TCodePageOf = std::function<int(const std::string& name)>;
  // Shows a printout at a match (or a job's start with no needle), its job
  // selected (-1 for none), as if searched there.
  using TOpenAt = std::function<void(const std::string& name, std::uint64_t offset, int job,
                                     const std::u16string& needle, bool matchCase)>;

  // programDirectory ends with the path separator.
  TPrintoutsSearchLogic(IPrintoutsSearchView& view, std::string programDirectory, TCodePageOf codePageOf,
                        TOpenAt openAt);

  // Starts a search of every printout, stopping one that runs; a peer
  // filter out of form is shown as an error and nothing starts.
  void FindClick(const std::u16string& needle, bool matchCase, const std::string& from, const std::string& to,
                 const std::string& peer);
  // Esc: stops a running search; false when none runs (the window closes).
  bool Escape();
  void StopClick() { Escape(); }
  // Takes what the workers found; false once the search is done.
  bool Tick();
  void RowClick(std::size_t row);

  bool Searching() const { return search_ != nullptr; }
  std::size_t RowCount() const { return results_.Count(); }
  // The row's cell in kPrintoutsSearchForm.Columns' order; empty past the
  // last column.
  std::string Cell(std::size_t row, std::size_t column) const;

 private:
  // Moves what the workers found so far into the rows and the notes.
  void TakeFound();
  void ShowProgress();
  void Finish(const char* how);

  IPrintoutsSearchView& view_;
  const std::string directory_;
  const TCodePageOf codePageOf_;
  const TOpenAt openAt_;
  std::vector<TPrintoutToSearch> files_;
  TPrintoutsQuery query_;
  std::unique_ptr<TPrintoutsSearch> search_;
  TSearchResults results_;
  std::vector<std::string> notes_;
};

}  // namespace orvel
