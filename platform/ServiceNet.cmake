# The service's own stand-ins: TCP listener, main event loop, clock, event log
# and the program file's location.
find_package(Threads REQUIRED)
add_library(orvel_platform_service STATIC
  ${ORVEL_PLATFORM_DIR}/Clock.cpp
  ${ORVEL_PLATFORM_DIR}/EventLog.cpp
  ${ORVEL_PLATFORM_DIR}/EventLoop.cpp
  ${ORVEL_PLATFORM_DIR}/ProgramFile.cpp
  ${ORVEL_PLATFORM_DIR}/TcpServer.cpp)
target_include_directories(orvel_platform_service PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(orvel_platform_service PRIVATE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(orvel_platform_service PUBLIC Threads::Threads PRIVATE orvel_warnings)
if(ORVEL_SANITIZE STREQUAL "thread")
  # ThreadSanitizer does not model the fences Asio puts around handler
  # calls; its scheduler's locks already order them, so they are left out.
  target_compile_definitions(orvel_platform_service PRIVATE ASIO_DISABLE_FENCED_BLOCK)
  target_compile_options(orvel_platform_service PRIVATE -Wno-tsan)
endif()
