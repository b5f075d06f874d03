#pragma once
// What the Windows file backends share: the handle kept in the neutral
// classes' integer, and a failed call's error thrown as a FileError.

#ifndef _WIN32
#error "This backend is for Windows"
#endif

#include <windows.h>

#include <cstdint>

#include "platform/Files.h"

namespace orvel::platform {

inline HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

[[noreturn]] inline void ThrowLastError() { throw FileError(static_cast<int>(GetLastError())); }

}  // namespace orvel::platform
