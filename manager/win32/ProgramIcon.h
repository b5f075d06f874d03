#pragma once
// The program's icon: its identifier in OrvelServerServiceManager.rc. The
// first icon of the program is also its main icon.

namespace orvel {

inline constexpr int kProgramIcon = 1;

}  // namespace orvel
