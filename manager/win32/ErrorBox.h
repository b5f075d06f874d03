#pragma once
// The standard error box: where a failure that escapes an event handler of
// the manager's windows is shown, after which the program goes on.

#include <exception>
#include <string>

#include "manager/ErrorBoxText.h"

namespace orvel {

// Caption the application's title (the program file's name without its
// extension), the error icon, an OK button; modal to the active window.
void ShowErrorBox(const std::string& message);

// Runs an event handler; a failure it raises goes to the error box.
template <class Handler>
void RunEventHandler(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    ShowErrorBox(failure.what());
  }
}

}  // namespace orvel
