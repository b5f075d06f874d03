#pragma once
// The standard error box: where a failure that escapes an event handler of
// the manager's windows is shown, after which the program goes on.

#include <exception>
#include <string>
#include <type_traits>

#include "manager/ErrorBoxText.h"

namespace orvel {

// Caption the application's title (the program file's name without its
// extension), the error icon, an OK button; modal to the active window.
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

}  // namespace orvel
