# One warnings target linked into every target of the project, with the
# list of the compiler in use: MSVC's, or the one GCC, Clang and MinGW's GCC
# share. Warnings are always on; the project's own scripts make them errors
# with ORVEL_WERROR, while packagers and users building with their own flags
# get them as warnings.
option(ORVEL_WERROR "Treat compiler warnings as errors" OFF)

add_library(orvel_warnings INTERFACE)
if(MSVC)
  target_compile_options(orvel_warnings INTERFACE /W4 /permissive-
    $<$<BOOL:${ORVEL_WERROR}>:/WX>)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(orvel_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual $<$<BOOL:${ORVEL_WERROR}>:-Werror>)
  if(MINGW)
    # MinGW's GCC 12 warns of overlapping copies inside std::string's own
    # code where there are none (GCC bug 105329).
    target_compile_options(orvel_warnings INTERFACE -Wno-restrict)
  endif()
else()
  message(FATAL_ERROR "No warnings list for the compiler ${CMAKE_CXX_COMPILER_ID}")
endif()
