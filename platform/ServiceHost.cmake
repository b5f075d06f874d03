# The service host: status rules, the service thread, the command line,
# running under the system's service manager and registering with it.
find_package(Threads REQUIRED)

add_library(orvel_service_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ServiceStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServiceCommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${ORVEL_PLATFORM_DIR}/ServiceHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/${ORVEL_PLATFORM_DIR}/ServiceInstaller.cpp)
target_include_directories(orvel_service_host PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(orvel_service_host PUBLIC Threads::Threads PRIVATE orvel_warnings)
if(ORVEL_PLATFORM_DIR STREQUAL "linux")
  # systemd: sd_notify for the status, sd-bus for registration, and the
  # unit that runs the service.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  target_sources(orvel_service_host PRIVATE ${CMAKE_CURRENT_LIST_DIR}/linux/SystemdUnitFile.cpp)
  target_link_libraries(orvel_service_host PRIVATE PkgConfig::LIBSYSTEMD)
  # Writes the unit for a program path: the build makes the installed
  # service's unit with the very text that -INSTALL writes.
  add_executable(orvel_systemd_unit ${CMAKE_CURRENT_LIST_DIR}/linux/PrintSystemdUnit.cpp)
  target_link_libraries(orvel_systemd_unit PRIVATE orvel_service_host orvel_warnings)
endif()
