#include "platform/AnsiText.h"

#ifndef __linux__
#error "This backend is for Linux"
#endif

namespace orvel::platform {

std::string AnsiTextOfUtf8(std::string_view utf8) { return std::string(utf8); }

}  // namespace orvel::platform
