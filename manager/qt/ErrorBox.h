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

}  // namespace orvel
