#include "platform/linux/SystemText.h"

#include <cstring>

namespace orvel::platform {

std::string SystemText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace orvel::platform
