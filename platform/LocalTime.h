#pragma once
// The local date and time and the regional time separator, for time stamps.

#include <ctime>

namespace orvel::platform {

// The calendar fields of seconds in the local time zone. Safe from any
// thread.
std::tm LocalTime(std::time_t seconds);

// Minutes east of UTC of the local time at seconds (daylight saving time
// included).
long UtcOffsetMinutes(std::time_t seconds);

// The time separator of the regional settings in force for the process;
// ':' where they name none.
char TimeSeparator();

}  // namespace orvel::platform
