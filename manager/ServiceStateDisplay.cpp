/*
 * Turns a service state number into the text, colour and button permissions the window shows, by a
 * range check and a table lookup.
 */
#include "manager/ServiceStateDisplay.h"

#include <array>

#include "platform/ServiceStatus.h"

namespace orvel {
namespace {

constexpr TRgb kRed{255, 0, 0};
constexpr TRgb kGray{128, 128, 128};
constexpr TRgb kGreen{0, 128, 0};
constexpr TRgb kYellow{255, 255, 0};
constexpr TRgb kBlack{0, 0, 0};

// Indexed by the state value 1 to 7.
constexpr std::array<TRgb, 8> kStateColours{kBlack, kRed, kGray, kGray, kGreen, kGray, kGray, kYellow};

}  // namespace

TServiceStateLook ServiceStateLookOf(int state) {
  // Keeps the index below within 1 to 7; entry 0 of the table is only a filler. State 4, running,
  // gives green with only Stop enabled.
  if (state < platform::kServiceStopped || state > platform::kServicePaused)
    return {"SERVICE NOT FOUND", kBlack, false, false};
  const auto index = static_cast<std::size_t>(state);
  return {std::string(platform::ServiceStateName(state)), kStateColours[index], state == platform::kServiceStopped,
          state == platform::kServiceRunning};
}

}  // namespace orvel
