# Selects the backend directory of the platform layer. Logic files never test
# the operating system themselves.
if(WIN32)
  set(ORVEL_PLATFORM_DIR windows)
  # Windows 10 and later: the locale functions by name, Asio's full set.
  add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(ORVEL_PLATFORM_DIR linux)
else()
  message(FATAL_ERROR "No platform backend for ${CMAKE_SYSTEM_NAME}")
endif()
