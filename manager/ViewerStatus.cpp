/*
 * Builds the text pane's status afresh at each change: the message, the copy's text, then each
 * work's progress, with empty parts skipped and no stray separator.
 */
#include "manager/ViewerStatus.h"

namespace orvel {

void TViewerStatus::ShowMessage(const std::string& text) {
  message_ = text;
  Refresh();
}

void TViewerStatus::ShowCopy(const std::string& text) {
  copy_ = text;
  Refresh();
}

void TViewerStatus::Refresh() {
  std::string text = message_;
  const auto add = [&text](const std::string& part) {
    if (!part.empty()) text += (text.empty() ? "" : " - ") + part;
  };
  add(copy_);
  for (const TProgress& progress : progress_) add(progress());
  view_.ShowTextStatus(text);
}

}  // namespace orvel
