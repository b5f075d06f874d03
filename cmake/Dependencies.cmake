# Every outside dependency is looked up here, once, for the whole tree.
find_package(Threads REQUIRED)

# Asio, standalone and header-only. A cross build gives the folder that holds
# only Asio in ORVEL_ASIO_INCLUDE_DIR.
find_path(ORVEL_ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(orvel_asio INTERFACE)
target_include_directories(orvel_asio SYSTEM INTERFACE ${ORVEL_ASIO_INCLUDE_DIR})
target_compile_definitions(orvel_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(orvel_asio INTERFACE Threads::Threads)
if(WIN32)
  target_link_libraries(orvel_asio INTERFACE ws2_32 mswsock)
endif()
if(ORVEL_SANITIZE STREQUAL "thread")
  # ThreadSanitizer does not model the fences Asio puts around handler
  # calls; its scheduler's locks already order them, so they are left out.
  target_compile_definitions(orvel_asio INTERFACE ASIO_DISABLE_FENCED_BLOCK)
  target_compile_options(orvel_asio INTERFACE -Wno-tsan)
endif()

if(ORVEL_PLATFORM_DIR STREQUAL "linux")
  # systemd: sd_notify for the service's status, sd-bus for its registration
  # and for the manager's control of it.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
endif()

if(ORVEL_WITH_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

if(ORVEL_WITH_MANAGER)
  set(ORVEL_QT_COMPONENTS Widgets)
  if(ORVEL_WITH_TESTS)
    list(APPEND ORVEL_QT_COMPONENTS Test)
  endif()
  find_package(Qt6 REQUIRED COMPONENTS ${ORVEL_QT_COMPONENTS})
endif()
