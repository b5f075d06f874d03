#pragma once
// The standard error box: where a failure that escapes an event handler of
// the manager's windows is shown, after which the program goes on.

#include <exception>
#include <string>

#include <QString>

#include "manager/DisplayText.h"
#include "manager/ErrorBoxText.h"
#include "manager/EventHandler.h"

class QWidget;

namespace orvel {

// The bytes shown as the windows show every text; see manager/DisplayText.h.
QString DisplayTextOf(const std::string& bytes);

// Shows the error box once the current event is over.
void ShowErrorBoxLater(const std::string& message);

// A paint handler's guard: the box waits until the paint is over, since a
// modal loop inside a paint would repaint the widget within its own paint.
template <class Handler>
void RunPaintHandler(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    ShowErrorBoxLater(failure.what());
  }
}

}  // namespace orvel
