# Selects the backend directory of the platform layer. Logic files never test
# the operating system themselves.
if(WIN32)
  set(ORVEL_PLATFORM_DIR windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(ORVEL_PLATFORM_DIR linux)
else()
  message(FATAL_ERROR "No platform backend for ${CMAKE_SYSTEM_NAME}")
endif()
