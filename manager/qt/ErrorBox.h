#pragma once
// The standard error box: where a failure that escapes an event handler of
// the manager's windows is shown, after which the program goes on.

#include <exception>
#include <string>
#include <type_traits>

#include <QString>

#include "manager/DisplayText.h"
#include "manager/ErrorBoxText.h"

class QWidget;

namespace orvel {

// The bytes shown as the windows show every text; see manager/DisplayText.h.
QString DisplayTextOf(const std::string& bytes);

// Caption the application's title, the error icon, an OK button.
void ShowErrorBox(const std::string& message);

// Runs an event handler and gives back what it returns: every handler of
// the manager's windows runs inside this guard, so that a failure it raises
// goes to the error box, the handler counts as done (with a result of
// zero) and the window goes on.
template <class Handler>
auto RunEventHandler(Handler&& handler) -> decltype(handler()) {
  try {
    return handler();
  } catch (const std::exception& failure) {
    ShowErrorBox(failure.what());
  }
  if constexpr (!std::is_void_v<decltype(handler())>) return {};
}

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
