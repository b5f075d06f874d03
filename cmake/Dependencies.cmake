# Every outside dependency is looked up here, once, for the whole tree.
find_package(Threads REQUIRED)
# zlib (zlib1g-dev; libz-mingw-w64-dev for Windows): the renderer's PDF and
# PNG. Windows programs link it statically, as everything else, so that no
# DLL needs to lie beside them.
if(MINGW)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
# FreeType (libfreetype-dev) draws the page images' letters on Linux, in
# Debian's URW fonts (fonts-urw-base35); Windows draws them with GDI.
if(NOT WIN32)
  find_package(Freetype REQUIRED)
endif()

# Asio (Debian's libasio-dev) and xxHash (libxxhash-dev), both used
# header-only. A cross compiler must not search the build machine's
# /usr/include, which would pull in its Linux headers, so it gets a folder in
# the build tree holding only these two.
if(CMAKE_CROSSCOMPILING)
  set(ORVEL_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the build machine keeps Asio and xxhash.h")
  set(headerOnly ${CMAKE_BINARY_DIR}/header-only-include)
  file(MAKE_DIRECTORY ${headerOnly})
  foreach(entry asio asio.hpp xxhash.h)
    file(CREATE_LINK ${ORVEL_HOST_INCLUDE_DIR}/${entry} ${headerOnly}/${entry} SYMBOLIC)
  endforeach()
  set(ORVEL_ASIO_INCLUDE_DIR ${headerOnly})
  set(XXHASH_INCLUDE_DIR ${headerOnly})
else()
  find_path(ORVEL_ASIO_INCLUDE_DIR asio.hpp REQUIRED)
  find_path(XXHASH_INCLUDE_DIR xxhash.h REQUIRED)
endif()
add_library(orvel_xxhash INTERFACE)
target_include_directories(orvel_xxhash SYSTEM INTERFACE ${XXHASH_INCLUDE_DIR})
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
  if(CMAKE_CROSSCOMPILING)
    # Built from Debian's sources (package googletest) with the cross
    # compiler. The tests are listed when they run, under the emulator, so
    # that building never starts Wine.
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

if(ORVEL_WITH_MANAGER AND NOT WIN32)
  # The manager's windows on Linux.
  # PrintSupport: the print preview's printing through CUPS.
  set(ORVEL_QT_COMPONENTS Widgets PrintSupport)
  if(ORVEL_WITH_TESTS)
    list(APPEND ORVEL_QT_COMPONENTS Test)
  endif()
  find_package(Qt6 REQUIRED COMPONENTS ${ORVEL_QT_COMPONENTS})
endif()
