#pragma once
// The system log of each system; one backend file per system implements it.

#include <string_view>

namespace orvel::platform::hooks {

// Writes one error entry to the system's log under source. Called one at a
// time; never fails.
void WriteSystemLogError(std::string_view source, std::string_view message);

}  // namespace orvel::platform::hooks
