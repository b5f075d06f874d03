# Stand-ins used only by the manager program: the control of the service
# through the system's service manager, directory listing and code pages.
if(NOT ORVEL_WITH_MANAGER)
  return()
endif()
add_library(orvel_manager_platform STATIC
  ${ORVEL_PLATFORM_DIR}/ServiceControl.cpp
  ${ORVEL_PLATFORM_DIR}/DirectoryList.cpp
  ${ORVEL_PLATFORM_DIR}/CodePage.cpp)
if(ORVEL_PLATFORM_DIR STREQUAL "linux")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  target_sources(orvel_manager_platform PRIVATE linux/SystemdUnitState.cpp)
  target_link_libraries(orvel_manager_platform PUBLIC PkgConfig::LIBSYSTEMD)
endif()
target_include_directories(orvel_manager_platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(orvel_manager_platform PUBLIC orvel_platform PRIVATE orvel_warnings)
