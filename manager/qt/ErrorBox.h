#pragma once
// The standard error box: where a failure that escapes an event handler of
// the manager's windows is shown, after which the program goes on.

#include <exception>
#include <string>

#include <QString>

#include "manager/ErrorBoxText.h"

class QWidget;

namespace orvel {

// Texts of the programs and of the system arrive as bytes: UTF-8 where they
// are valid UTF-8 (file names, the system's messages), else 8-bit text of
// the default code page (the file helpers' own messages).
QString DisplayTextOf(const std::string& bytes);

// Caption the application's title, the error icon, an OK button.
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
