#pragma once
// The text of the standard error box, where a failure that escapes an event
// handler of the manager's windows is shown.

#include <string>

namespace orvel {

// The message with "." appended when its last character sorts after ".".
std::string ErrorBoxText(std::string message);

}  // namespace orvel
