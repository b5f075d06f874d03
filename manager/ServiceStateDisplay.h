#pragma once
// How the manager window shows a service state: the panel's text and text
// colour and which of "Start service" and "Stop service" may be pressed.

#include <cstdint>
#include <string>

namespace orvel {

struct TRgb {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

struct TServiceStateLook {
  std::string Text;
  TRgb TextColour;
  bool StartEnabled = false;
  bool StopEnabled = false;
  friend bool operator==(const TServiceStateLook&, const TServiceStateLook&) = default;
};

// States 1 to 7 come from the state tables; -1 (no state obtained), and any
// value the tables do not know, shows "SERVICE NOT FOUND" in black with both
// buttons disabled.
TServiceStateLook ServiceStateLookOf(int state);

}  // namespace orvel
