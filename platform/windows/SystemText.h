#pragma once
// The operating system's text for a Windows error code.

#include <string>

namespace orvel::platform {

// FormatMessage's text without its line end; empty when the system has none.
std::string SystemText(unsigned long code);

}  // namespace orvel::platform
