#pragma once
// A failure that carries the system's error number of its cause beside its
// message text, so that whoever reports the failure can hand the number on:
// the service host gives it to the service manager as the service's exit
// code.

#include <stdexcept>
#include <string>

namespace orvel::platform {

class NumberedError : public std::runtime_error {
 public:
  NumberedError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
  const int Code;
};

}  // namespace orvel::platform
