#pragma once
// The operating system's text for an errno value.

#include <string>

namespace orvel::platform {

std::string SystemText(int error);

}  // namespace orvel::platform
