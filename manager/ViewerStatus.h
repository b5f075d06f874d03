#pragma once
// The status under the viewer's text pane: the last message, the copy's
// progress and the progress of each work running in the background, joined
// by " - ". Used on the GUI thread only.

#include <functional>
#include <string>
#include <vector>

#include "manager/LogViewerView.h"

namespace orvel {

class TViewerStatus {
 public:
  // A work's progress as shown, empty while it does not run.
  using TProgress = std::function<std::string()>;

  explicit TViewerStatus(ILogViewerView& view) : view_(view) {}
  // Progress is shown in the order the works were added.
  void AddProgress(TProgress progress) { progress_.push_back(std::move(progress)); }
  void ShowMessage(const std::string& text);
  void ShowCopy(const std::string& text);
  // Shows the status again with each work's progress as it is now.
  void Refresh();

 private:
  ILogViewerView& view_;
  std::vector<TProgress> progress_;
  std::string message_;
  std::string copy_;
};

}  // namespace orvel
